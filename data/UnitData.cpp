#include "data/UnitData.h"
#include "data/VehicleTexts.h"
#include "data/UnitDataArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <pugixml.hpp>

#include "platform/FbEvents.h"
#include "platform/TextLimit.h"

TConfigData ConfigData;
TUser CurrentUser;
TAuto CurrentAuto;
TDataHooks DataHooks;
TDModule *DModule = nullptr;

namespace {
const char *const DbUser = "SYSDBA";
const char *const InstalledProgramFolder = "/usr/bin/";
const char *const InstalledDataFolder = "/var/lib/tollvane/";
const char *const InstalledSettingsFolder = "/etc/tollvane/";
const char *const DbPassword = "gravelpit";
const int SchemaVersion = 1;
// config.xml holds a few lines; anything bigger is not ours.
const qint64 MaxConfigFileSize = 1024 * 1024;
// The tables without which no window of the program works.
const char *const ApplicationTables[] = {"OPTIONS", "USERS", "AUTO", "PLACES", "TARIFS", "AUTO_ACTION", "PAYMENTS",
                                         "AUTO_PAYMENT"};

QString ConnectFailureText(const QString &AReason)
{
    return QStringLiteral("E1001: Невозможно подключиться к файлу БД!\r\n"
                          "Работа невозможна!\r\n"
                          "Обратитесь к системному администратору.\r\n"
                          "Текст ошибки: ")
           + AReason;
}

QString AlreadyRunningText(const QString &AFileName)
{
    return QStringLiteral("Программа уже запущена на этой базе данных:\r\n%1\r\n"
                          "Работайте в уже открытом окне программы.")
        .arg(AFileName);
}
}

int DataShowMessage(const QString &text, TMsgDlgType kind, TMsgDlgButtons buttons)
{
    if (DataHooks.ShowMessage)
        return DataHooks.ShowMessage(text, kind, buttons);
    qWarning("%s", qPrintable(text));
    return mrOk;
}

void DataCloseMainWindow()
{
    if (DataHooks.CloseMainWindow)
        DataHooks.CloseMainWindow();
}

// ------------------------------------------------------------ configuration

void InitConfigPaths(const QString &programPath)
{
    ConfigData.DataUser.clear();
    ConfigData.DataPassword.clear();
    QString path = QDir::toNativeSeparators(programPath);
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    ConfigData.XMLConfigFileName = "config.xml";
    // The Debian package's desk (the program in /usr/bin) keeps its settings
    // in /etc/tollvane and its database and archives in /var/lib/tollvane;
    // a desk run from its own folder keeps everything there.
    if (path == QLatin1String(InstalledProgramFolder)) {
        ConfigData.ProgramPath = QString::fromLatin1(InstalledDataFolder);
        ConfigData.XMLConfigFilePath = QString::fromLatin1(InstalledSettingsFolder);
    } else {
        ConfigData.ProgramPath = path;
        ConfigData.XMLConfigFilePath = path;
    }
    ConfigData.DataFilePath = ConfigData.ProgramPath + "db" + QDir::separator();
}

namespace {

bool CreateConfigFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<config>\r\n</config>\r\n";
    return file.write(text) == text.size();
}

// pugixml reads UTF-8; a file declared in windows-1251 is recoded first.
QByteArray ConfigAsUtf8(const QByteArray &raw)
{
    static const QRegularExpression declaration(R"(<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])",
                                                QRegularExpression::CaseInsensitiveOption);
    const auto match = declaration.match(QString::fromLatin1(raw.left(200)));
    const QString encoding = match.hasMatch() ? match.captured(1).toLower() : QString("utf-8");
    if (encoding == "utf-8" || encoding == "utf8")
        return raw;
    QStringDecoder decoder(encoding.toLatin1().constData());
    if (!decoder.isValid())
        decoder = QStringDecoder("windows-1251");
    QString text = decoder.decode(raw);
    text.replace(match.captured(0), QString(match.captured(0)).replace(match.captured(1), "utf-8"));
    return text.toUtf8();
}

} // namespace

void ReadConfigFile(const QString &fileName)
{
    // A folder we cannot write leaves no config.xml; the default folder stays.
    if (!QFile::exists(fileName) && !CreateConfigFile(fileName))
        return;
    // Only a regular file of a sensible size is read: opening a FIFO would
    // wait for a writer for ever, and a huge file would fill the memory.
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() > MaxConfigFileSize)
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray raw = file.read(MaxConfigFileSize + 1);
    if (raw.size() > MaxConfigFileSize)
        return;
    const QByteArray text = ConfigAsUtf8(raw);
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default, pugi::encoding_utf8))
        return;
    const pugi::xml_node first = doc.document_element().first_child();
    if (!first || QString::fromUtf8(first.name()) != "data")
        return;
    const pugi::xml_node path = first.child("DataFilePath");
    const QString value = QString::fromUtf8(path.text().get()).trimmed();
    // An empty folder would point at "database.fdb" in the working folder.
    if (path && !value.isEmpty())
        ConfigData.DataFilePath = value;
    ConfigData.DataUser = QString::fromUtf8(first.child("User").text().get()).trimmed();
    ConfigData.DataPassword = QString::fromUtf8(first.child("Password").text().get());
}

// ------------------------------------------------------------ SQL text

QString SqlLiteral(const QString &text)
{
    return QString(text).replace('\'', "''");
}

QString LikeLiteral(const QString &typed)
{
    QString out;
    out.reserve(typed.size() + 8);
    for (const QChar c : WithoutControlCharacters(typed)) {
        if (c == '\\' || c == '%' || c == '_')
            out += '\\';
        out += c;
    }
    return SqlLiteral(out);
}

namespace {

// The letters of Russian plates and their Latin look-alikes, position by
// position; the characters a typed or stored number may carry as separators.
const QString PlateLatin = QStringLiteral("ABEKMHOPCTYX");
const QString PlateCyrillic = QStringLiteral("АВЕКМНОРСТУХ");
const QString PlateSeparators = QStringLiteral(" -\u2013\u2014\u00A0\t");

// Stored as "10000.00"; a database without the option, or with a value that
// is no positive amount, confirms above the default 10 000.
double ConfirmPaymentLimit(const QString &AStored)
{
    bool ok = false;
    const double limit = AStored.trimmed().toDouble(&ok);
    return ok && limit > 0 ? limit : TConfigData().ConfirmPaymentAbove;
}

} // namespace

QString PlateKey(const QString &number)
{
    QString key;
    key.reserve(number.size());
    for (const QChar c : number.toUpper()) {
        if (PlateSeparators.contains(c))
            continue;
        const qsizetype lookAlike = PlateLatin.indexOf(c);
        key += lookAlike >= 0 ? PlateCyrillic[lookAlike] : c;
    }
    return key;
}

QString PlateDisplay(const QString &number)
{
    QString shown = number.simplified().toUpper();
    for (QChar &c : shown) {
        const qsizetype lookAlike = PlateLatin.indexOf(c);
        if (lookAlike >= 0)
            c = PlateCyrillic[lookAlike];
    }
    return shown;
}

QString PlateKeyTrigger()
{
    QString key = QStringLiteral("UPPER(NEW.GOSNOMER)");
    for (const QChar c : PlateSeparators)
        key = c == '\t' ? QStringLiteral("REPLACE(%1, ASCII_CHAR(9), '')").arg(key)
                        : QStringLiteral("REPLACE(%1, '%2', '')").arg(key, c);
    for (qsizetype i = 0; i < PlateLatin.size(); ++i)
        key = QStringLiteral("REPLACE(%1, '%2', '%3')").arg(key, PlateLatin[i], PlateCyrillic[i]);
    return QStringLiteral("CREATE TRIGGER AUTO_NUMBER_KEY FOR AUTO ACTIVE BEFORE INSERT OR UPDATE POSITION 1 AS "
                          "BEGIN NEW.NUMBER_KEY = %1; END")
        .arg(key);
}

QString PlateKeyContains(const QString &typed)
{
    const QString key = PlateKey(typed);
    if (key.isEmpty())
        return QString();
    return QStringLiteral("(AUTO.NUMBER_KEY LIKE '%") + LikeLiteral(key) + QStringLiteral("%'") + LikeEscapeClause()
           + ')';
}

QString LikeEscapeClause()
{
    return QStringLiteral(" ESCAPE '\\'");
}

// ------------------------------------------------------------ the module

TDModule::TDModule()
    : FArchive(std::make_unique<TDailyArchive>(*this))
{
}

TDModule::~TDModule()
{
    if (FDeskLock >= 0)
        ::close(FDeskLock);
}

// The embedded engine lets one process at a time open the file and says so
// in English; a lock file beside the database tells the second desk first,
// in Russian. The lock goes with the process, however it ends.
bool TDModule::LockEmbeddedFile()
{
    if (FDeskLock >= 0)
        ::close(FDeskLock);
    const QByteArray lockName = QFile::encodeName(DatabaseFileName + QStringLiteral(".lock"));
    FDeskLock = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
    // A folder the desk cannot write leaves the engine's own refusal.
    if (FDeskLock < 0 || ::flock(FDeskLock, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(FDeskLock);
    FDeskLock = -1;
    DataShowMessage(AlreadyRunningText(DatabaseFileName), mtError, MsgButton(mbCancel));
    return false;
}

bool TDModule::IsRemoteDatabase() const
{
    // Firebird's server syntax: "host:/path" or "host/port:/path".
    static const QRegularExpression server(R"(^[A-Za-z0-9._\-]+(/\d+)?:[/\\])");
    const QString name = DatabaseFileName.trimmed();
    return server.match(name).hasMatch() && !QRegularExpression(R"(^[A-Za-z]:[/\\])").match(name).hasMatch();
}

bool TDModule::Connect(int attempts)
{
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        QThread::msleep(ulong(ConnectWaitMs));
        try {
            FConnection.Open(DatabaseFileName, ConnectionUser(), ConnectionPassword());
            return true;
        } catch (const TDbError &error) {
            // Another program (not a desk) holding the embedded file.
            if (attempt == attempts && error.Message().contains(QLatin1String("already opened with engine instance")))
                DataShowMessage(AlreadyRunningText(DatabaseFileName), mtError, MsgButton(mbCancel));
            else if (attempt == attempts)
                DataShowMessage(ConnectFailureText(error.TypeName() + " " + error.Message()), mtError,
                                MsgButton(mbCancel));
        }
    }
    return false;
}

bool TDModule::DataModuleCreate()
{
    CurrentUser.Id = 0;
    CurrentAuto.Id = 0;
    DatabaseFileName = ConfigData.DataFilePath.trimmed() + "database.fdb";
    FEndRequested = false;

    if (!IsRemoteDatabase()) {
        if (!QFileInfo(DatabaseFileName).isFile()) {
            DataShowMessage(DatabaseFileName, mtCustom, MsgButton(mbOK));
            DataShowMessage(QStringLiteral("E1000: Не найден файл БД!\r\nРабота не возможна!\r\n") + DatabaseFileName
                                + QStringLiteral("\r\nОбратитесь к системному администратору."),
                            mtError, MsgButton(mbCancel));
            RequestEnd();
            return false;
        }
        if (!LockEmbeddedFile()) {
            RequestEnd();
            return false;
        }
        if (!FArchive->Prepare())
            return false;
    }

    if (!Connect()) {
        RequestEnd();
        return false;
    }
    const QStringList missing = MissingApplicationTables();
    if (!missing.isEmpty()) {
        DataShowMessage(ConnectFailureText(QStringLiteral("в базе данных нет таблиц программы (")
                                           + missing.join(QStringLiteral(", ")) + QStringLiteral(")")),
                        mtError, MsgButton(mbCancel));
        RequestEnd();
        return false;
    }
    if (!CheckSchemaLevel()) {
        RequestEnd();
        return false;
    }
    if (GetDBVersion() < SchemaVersion)
        UpdateDBStructure(GetDBVersion());
    UpgradeUserColumns();
    CheckUserTable();
    ConfigData.ParkingName = GetOption("PARKING_NAME");
    ConfigData.ParkingAddress = GetOption("PARKING_ADDRESS");
    ConfigData.ParkingPhone = GetOption("PARKING_PHONE");
    ConfigData.ParkingEmail = GetOption("PARKING_EMAIL");
    ConfigData.ParkingSite = GetOption("PARKING_SITE");
    ConfigData.IsAllowCredit = GetOption("ALLOW_CREDIT") == "YES";
    ConfigData.ConfirmPaymentAbove = ConfirmPaymentLimit(GetOption("CONFIRM_PAYMENT_ABOVE"));
    UpgradeAutoColumns();
    UpgradeSchemaObjects();
    UpgradeNumberKeys();
    UpgradeNumberKeyGuard();
    KeepVehicleTexts();
    if (!FEndRequested && MayAlterSchema())
        SetOption("SCHEMA_LEVEL", QString::number(SchemaLevel()));
    return !FEndRequested;
}

void TDModule::KeepVehicleTexts()
{
    if (ColumnExists(QStringLiteral("TEXTS_TX")))
        FVehicleTexts = std::make_shared<TVehicleTexts>();
}

void TDModule::StartVehicleTextsRead()
{
    if (!FVehicleTexts || FVehicleTextsRead.valid())
        return;
    FVehicleTextsRead = std::async(std::launch::async, [texts = FVehicleTexts, database = DatabaseFileName,
                                                        user = ConnectionUser(), password = ConnectionPassword()] {
        try {
            TDbConnection connection;
            connection.Open(database, user, password);
            texts->Snapshot(connection);
        } catch (const TDbError &) {
            // The first list reads them instead, and tells what failed.
        }
    });
}

bool TDModule::SubscribeStays(QObject *AContext, std::function<void()> AOnChange)
{
    try {
        auto *listener = new TDbEventListener(DatabaseFileName, ConnectionUser(), ConnectionPassword(),
                                              {"TOLLVANE_STAYS"}, AContext);
        QObject::connect(listener, &TDbEventListener::Posted, AContext, std::move(AOnChange));
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

// The pair config.xml names (a server's own user for the desks), else the
// built-in one, which opens the embedded file.
QString TDModule::ConnectionUser() const
{
    return ConfigData.DataUser.isEmpty() ? QString::fromLatin1(DbUser) : ConfigData.DataUser;
}

QString TDModule::ConnectionPassword() const
{
    return ConfigData.DataUser.isEmpty() ? QString::fromLatin1(DbPassword) : ConfigData.DataPassword;
}

// A database file of another program, or an empty one, is refused before
// any statement of ours fails on it.
QStringList TDModule::MissingApplicationTables()
{
    QStringList missing;
    try {
        TDbQuery query(FConnection, "SELECT TRIM(RDB$RELATION_NAME) AS NAME FROM RDB$RELATIONS "
                                    "WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL");
        query.Open();
        QStringList present;
        while (query.Next())
            present << query.AsString("NAME");
        for (const char *table : ApplicationTables)
            if (!present.contains(QLatin1String(table)))
                missing << QLatin1String(table);
    } catch (const TDbError &) {
        for (const char *table : ApplicationTables)
            missing << QLatin1String(table);
    }
    return missing;
}

void TDModule::RequestEnd()
{
    FEndRequested = true;
    DataCloseMainWindow();
}
