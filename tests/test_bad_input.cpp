// Hostile text in every field whose text reaches a statement: quotes, LIKE
// wildcards, an injection, 10,000 characters, control characters, Cyrillic
// and Latin mixed. A stored text reads back as typed (cut to its column by
// the field itself), a password as the hash of what its field kept; a filter
// drops control characters and finds exactly the rows that contain the text
// literally; a login matches exactly the account of that login; no broken
// statement ever reaches the error box.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QGroupBox>
#include <QtTest>

#include <functional>

#include "data/UnitData.h"
#include "operations/UnitPaymentForm.h"
#include "operations/UnitPayments.h"
#include "platform/DataGrid.h"
#include "platform/ErrorBox.h"
#include "platform/MemTable.h"
#include "platform/PasswordHash.h"
#include "platform/TextLimit.h"
#include "reports/UnitReportAuto.h"
#include "reports/UnitReportSumma.h"
#include "shell/UnitAutoForm.h"
#include "shell/UnitAutos.h"
#include "shell/UnitLogin.h"
#include "shell/UnitMain.h"
#include "shell/UnitUserForm.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

// ------------------------------------------------------------ the inputs

struct TBadInput {
    const char *Name;
    QString Text;
};

const QList<TBadInput> &BadInputs()
{
    static const QList<TBadInput> inputs = {
        {"quotes", "O'Brien \"Бис\" `x` ''"},
        {"percent", "%"},
        {"underscore", "_"},
        {"injection", "' OR 1=1 --"},
        {"10000 characters", QString("Ж1").repeated(5000)},
        {"control characters", QString("a\tb") + QChar(1) + "c" + QChar(0x1f) + "d" + QChar(0x7f) + "e\\f"},
        {"cyrillic and latin", "Ёжик Tolstoy Щука-Zebra №5"},
    };
    return inputs;
}

// ------------------------------------------------------------ entering text

// Puts the text into the field the way a paste does, so the field's own
// length limit applies; returns what the field holds then.
QString EnterText(QWidget *AField, const QString &AText)
{
    if (auto *combo = qobject_cast<QComboBox *>(AField))
        AField = combo->lineEdit();
    if (auto *line = qobject_cast<QLineEdit *>(AField)) {
        line->clear();
        line->insert(AText);
        return line->text();
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(AField)) {
        plain->clear();
        plain->insertPlainText(AText);
        return plain->toPlainText();
    }
    qFatal("no text field: %s", AField->metaObject()->className());
}

// The declared length of a text column.
int ColumnLength(const QString &ATable, const QString &AColumn)
{
    return ScalarInt("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F "
                     "ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = '"
                     + ATable + "' AND R.RDB$FIELD_NAME = '" + AColumn + "'");
}

QString StoredText(const QString &ATable, const QString &AColumn, int AId)
{
    return Scalar("SELECT " + AColumn + " FROM " + ATable + " WHERE ID = " + QString::number(AId)).toString();
}

// What a field of that column must keep of the input.
QString Kept(const QString &AInput, const QString &ATable, const QString &AColumn)
{
    return AInput.left(ColumnLength(ATable, AColumn));
}

// A field that searches a column holds the whole input, or the input cut to
// that column's length (a longer text could match nothing), never less.
void VerifyHeldForSearch(const QString &AHeld, const QString &AInput, const QString &ATable, const QString &AColumn)
{
    QVERIFY2(AHeld == AInput || AHeld == Kept(AInput, ATable, AColumn),
             qPrintable(QString("the field kept %1 of %2 characters").arg(AHeld.size()).arg(AInput.size())));
}

// A filter field holds the input without its control characters, cut to
// the length of the longest column it searches.
void VerifyHeldForFilter(const QString &AHeld, const QString &AInput, int ALength)
{
    QCOMPARE(AHeld, WithoutControlCharacters(AInput).left(ALength));
}

// No modal window came up that the test did not expect (an error box of a
// broken statement among them).
void VerifyNothingUnexpected(const TModalAnswer &AAnswer)
{
    for (const TModalSeen &seen : AAnswer.Seen())
        QVERIFY2(!seen.Unexpected, qPrintable(seen.Caption + ": " + seen.Text));
    QCOMPARE(AAnswer.Pending(), 0);
}

// ------------------------------------------------------------ stored fields

// The vehicle card: the field, its column, and what else the field needs to
// be editable.
void CheckVehicleCardField(const char *AObject, const QString &AColumn, const QString &AInput)
{
    TModalAnswer answer;
    answer.Do([&](QWidget *dialog) {
        // The card needs one of number, model and colour.
        Child<QLineEdit>(dialog, "EditColor")->setText("серый");
        if (QByteArray(AObject) == "edNumPrishep")
            Child<QGroupBox>(dialog, "chPrishep")->setChecked(true);
        if (QByteArray(AObject) == "EditDocument")
            Child<QRadioButton>(dialog, "rdNoPassport")->click();
        EnterText(Child<QWidget>(dialog, AObject), AInput);
        ClickLater(dialog, "btnSave");
    });
    QVERIFY(TFormAuto::ExecuteCard(0));
    VerifyNothingUnexpected(answer);
    QVERIFY(CurrentAuto.Id > 0);
    // The number is kept in the form it is shown and printed in.
    const QString kept = Kept(AInput, "AUTO", AColumn);
    QCOMPARE(StoredText("AUTO", AColumn, CurrentAuto.Id), AColumn == "GOSNOMER" ? PlateDisplay(kept) : kept);
}

void CheckPaymentComment(const QString &AInput)
{
    CurrentAuto = DModule->GetAutoById(SeedAuto("А001АА77"));
    TModalAnswer answer;
    answer.Do([&](QWidget *dialog) {
        Child<QDoubleSpinBox>(dialog, "EditSumma")->setValue(150);
        EnterText(Child<QWidget>(dialog, "MemoComment"), AInput);
        ClickLater(dialog, "ButtonSave");
    });
    TFormPayment form;
    QVERIFY(form.Execute(0));
    VerifyNothingUnexpected(answer);
    const int paymentId = ScalarInt("SELECT MAX(ID) FROM PAYMENTS");
    QCOMPARE(StoredText("PAYMENTS", "COMMENTS", paymentId), Kept(AInput, "PAYMENTS", "COMMENTS"));
}

// A card of the shell for a new record: the field gets the input, the card is
// saved, the new row's column holds what the field kept.
void CheckShellCardField(const std::function<void()> &ARunCard, const QString &ATable, const char *AObject, const QString &AColumn,
                         const QString &AInput, const std::function<void(QWidget *)> &AFillRest = {})
{
    const int before = ScalarInt("SELECT COALESCE(MAX(ID), 0) FROM " + ATable);
    TModalAnswer answer;
    answer.Do([&](QWidget *dialog) {
        if (AFillRest)
            AFillRest(dialog);
        EnterText(Child<QWidget>(dialog, AObject), AInput);
        ClickLater(dialog, "btnSave");
    });
    ARunCard();
    VerifyNothingUnexpected(answer);
    const int id = ScalarInt("SELECT MAX(ID) FROM " + ATable);
    QVERIFY2(id > before, "nothing was stored");
    QCOMPARE(StoredText(ATable, AColumn, id), Kept(AInput, ATable, AColumn));
}

std::function<void(const QString &)> PlaceCard(const char *AObject, const char *AColumn)
{
    return [=](const QString &AInput) {
        CheckShellCardField([] { FormMain->ActionPlaceNew->trigger(); }, "PLACES", AObject, AColumn, AInput);
    };
}

std::function<void(const QString &)> ServiceCard(const char *AObject, const char *AColumn)
{
    return [=](const QString &AInput) {
        CheckShellCardField([] { FormMain->ActionServiceNew->trigger(); }, "TARIFS", AObject, AColumn, AInput, [](QWidget *dialog) {
            Child<QComboBox>(dialog, "ComboBoxPeriodType")->setCurrentText("Час");
        });
    };
}

// The user card for a new account, as the users list opens it; both password
// fields get the input when the password is the field tried.
std::function<void(const QString &)> UserCard(const char *AObject, const char *AColumn)
{
    return [=](const QString &AInput) {
        CheckShellCardField([] { QVERIFY(TFormUser::ExecuteCard(0)); }, "USERS", AObject, AColumn, AInput, [&](QWidget *dialog) {
            Child<QLineEdit>(dialog, "EditLogin")->setText("guest");
            if (QByteArray(AObject) == "EditPassword1")
                EnterText(Child<QWidget>(dialog, "EditPassword2"), AInput);
        });
    };
}

// The password of a new account is stored as a hash of exactly what both
// password fields kept.
void CheckUserPassword(const QString &AInput)
{
    QString held;
    TModalAnswer answer;
    answer.Do([&](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditLogin")->setText("guest");
        held = EnterText(Child<QWidget>(dialog, "EditPassword1"), AInput);
        EnterText(Child<QWidget>(dialog, "EditPassword2"), AInput);
        ClickLater(dialog, "btnSave");
    });
    QVERIFY(TFormUser::ExecuteCard(0));
    VerifyNothingUnexpected(answer);
    QVERIFY(AInput.startsWith(held) && !held.isEmpty());
    const QString stored = StoredText("USERS", "PASSWORD", ScalarInt("SELECT MAX(ID) FROM USERS"));
    QVERIFY2(IsPasswordHash(stored), qPrintable(stored));
    QVERIFY(VerifyPassword(stored, held));
}

// The options dialog writes the car park's particulars into OPTIONS.
std::function<void(const QString &)> OptionsField(const char *AObject, const char *AOption)
{
    return [=](const QString &AInput) {
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            EnterText(Child<QWidget>(dialog, AObject), AInput);
            ClickLater(dialog, "btnSave");
        });
        FormMain->ActionOptions->trigger();
        VerifyNothingUnexpected(answer);
        const QString stored =
            Scalar(QString("SELECT VAL FROM OPTIONS WHERE NAME = '%1'").arg(QLatin1String(AOption))).toString();
        const QString kept = AInput.left(ColumnLength("OPTIONS", "VAL"));
        QCOMPARE(stored, kept);
        QCOMPARE(DModule->GetOption(AOption), kept);
    };
}

// ------------------------------------------------------------ filters

// Two vehicles, each with a payment and a stay: the one whose registration
// number is the input (as far as the column holds it) and a plain one that
// no literal reading of any input matches.
struct TFilterCarPark {
    int Matching = 0;
    int Plain = 0;
};

TFilterCarPark SeedFilterCarPark(const QString &AInput)
{
    TFilterCarPark park;
    park.Matching = SeedAuto(Kept(AInput, "AUTO", "GOSNOMER"), "Форд", "синий");
    park.Plain = SeedAuto("В002ВВ99", "Лада", "белый");
    const int place = SeedPlace("P1");
    // The amounts tell the vehicles apart in the revenue report's sums.
    for (int autoId : {park.Matching, park.Plain}) {
        StoreRows::Exec("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, CREATED_TIME) VALUES (" + QString::number(autoId)
                        + (autoId == park.Matching ? ", 10" : ", 20") + ", CURRENT_TIMESTAMP)");
        StoreRows::AddStay(autoId, place, StoreRows::MinutesAgo(30), 2, StoreRows::MinutesAgo(10));
    }
    return park;
}

// The vehicles a filter holding that text must find: the matching one
// exactly when its stored registration number contains the text.
QList<int> ExpectedIds(const TFilterCarPark &APark, const QString &AInput, const QString &AHeld)
{
    return Kept(AInput, "AUTO", "GOSNOMER").contains(AHeld) ? QList<int>{APark.Matching} : QList<int>{};
}

// The distinct vehicle ids of a table's rows, in ascending order.
QList<int> ShownIds(const TMemTable *ATable, const QString &AField)
{
    QList<int> ids;
    for (int row = 0; row < ATable->RecordCount(); ++row) {
        const int id = ATable->Value(row, AField).toInt();
        if (!ids.contains(id))
            ids << id;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void CheckVehiclesListFilter(const QString &AInput)
{
    const TFilterCarPark park = SeedFilterCarPark(AInput);
    TModalAnswer answer;
    // The list reads its rows once somebody has logged in.
    CurrentUser = DModule->LoginUser("manager", "DeskOfficer");
    auto *list = new TFormAutos;
    list->show();
    QTRY_COMPARE(list->Table->RecordCount(), 2);
    const QString held = EnterText(list->EditStringFilter, AInput);
    VerifyHeldForFilter(held, AInput, ColumnLength("AUTO", "COMMENTS"));
    QTest::mouseClick(list->ButtonFilter, Qt::LeftButton);
    QTRY_VERIFY(!list->IsReading());
    VerifyNothingUnexpected(answer);
    QCOMPARE(ShownIds(list->Table, "ID"), ExpectedIds(park, AInput, held));
    delete list;
    CurrentUser = TUser();
}

void CheckPaymentsListFilter(const QString &AInput)
{
    const TFilterCarPark park = SeedFilterCarPark(AInput);
    TModalAnswer answer;
    TFormPayments list;
    list.show();
    const QString held = EnterText(list.findChild<QLineEdit *>("EditGosnomer"), AInput);
    VerifyHeldForFilter(held, AInput, ColumnLength("AUTO", "GOSNOMER"));
    QTest::mouseClick(list.findChild<QPushButton *>("ButtonFilter"), Qt::LeftButton);
    QTRY_VERIFY(!list.IsReading());
    VerifyNothingUnexpected(answer);
    auto *table = list.findChild<TMemTable *>();
    QVERIFY(table);
    // The list trims the text it searches for.
    QCOMPARE(ShownIds(table, "AUTO_ID"), ExpectedIds(park, AInput, held.trimmed()));
}

void CheckRevenueReportFilter(const QString &AInput)
{
    const TFilterCarPark park = SeedFilterCarPark(AInput);
    TModalAnswer answer;
    TFormReportSumma report;
    report.show();
    QVERIFY(ReportReadEnded(report));
    const QString held = EnterText(report.EditGosnomerFilter, AInput);
    VerifyHeldForFilter(held, AInput, ColumnLength("AUTO", "GOSNOMER"));
    QTest::mouseClick(report.ButtonFilter, Qt::LeftButton);
    QVERIFY(ReportReadEnded(report));
    VerifyNothingUnexpected(answer);
    // The days sum the payments found: 10 of the matching vehicle, 20 of the other.
    double shown = 0;
    for (int row = 0; row < report.RxMemoryDataExItems->RecordCount(); ++row)
        shown += report.RxMemoryDataExItems->Value(row, "SUMMA").toDouble();
    QCOMPARE(shown, ExpectedIds(park, AInput, held).isEmpty() ? 0.0 : 10.0);
}

void CheckEntriesReportFilter(const QString &AInput)
{
    const TFilterCarPark park = SeedFilterCarPark(AInput);
    TModalAnswer answer;
    TFormReportAuto report;
    report.show();
    QVERIFY(ReportReadEnded(report));
    const QString held = EnterText(report.EditStringFilter, AInput);
    VerifyHeldForFilter(held, AInput, ColumnLength("AUTO", "GOSNOMER"));
    QTest::mouseClick(report.ButtonFilter, Qt::LeftButton);
    QVERIFY(ReportReadEnded(report));
    VerifyNothingUnexpected(answer);
    QList<int> autos;
    for (int row = 0; row < report.RxMemoryDataExItems->RecordCount(); ++row) {
        const QString number = report.RxMemoryDataExItems->Value(row, "GOSNOMER").toString();
        autos << (number == "В002ВВ99" ? park.Plain : park.Matching);
    }
    QCOMPARE(autos, ExpectedIds(park, AInput, held));
}

// ------------------------------------------------------------ login

// An account whose login and password are the input: typing them logs in as
// that account exactly; the input as the password of another account does not.
void CheckLogin(const QString &AInput)
{
    TFormLogin form;
    const int typedPassword = form.EditPassword->maxLength();
    TUser user;
    user.Login = Kept(AInput, "USERS", "LOGIN");
    user.Password = AInput.left(typedPassword);
    user.FirstName = "Гость";
    user.IsActive = true;
    const int userId = DModule->AddUser(&user);
    QVERIFY(userId > 0);

    QString login, password;
    const auto attempt = [&](const QString &ALogin, const QString &APassword) {
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            login = EnterText(Child<QWidget>(dialog, "EditLogin"), ALogin);
            password = EnterText(Child<QWidget>(dialog, "EditPassword"), APassword);
            ClickLater(dialog, "btnOk");
        });
        QVERIFY(form.Execute());
        VerifyNothingUnexpected(answer);
    };
    attempt("admin", AInput);
    QCOMPARE(CurrentUser.Id, 0);
    attempt(AInput, AInput);
    VerifyHeldForSearch(login, AInput, "USERS", "LOGIN");
    QCOMPARE(password, AInput.left(typedPassword));
    // The account matches exactly when the fields hold its login and password.
    QCOMPARE(CurrentUser.Id, user.Login == login && user.Password == password ? userId : 0);
}

// ------------------------------------------------------------ the fields

struct TBadInputField {
    const char *Name;
    std::function<void(const QString &)> Check;
};

std::function<void(const QString &)> VehicleCard(const char *AObject, const char *AColumn)
{
    return [=](const QString &AInput) { CheckVehicleCardField(AObject, AColumn, AInput); };
}

const QList<TBadInputField> &Fields()
{
    static const QList<TBadInputField> fields = {
        {"vehicle number", VehicleCard("EditGosnomer", "GOSNOMER")},
        {"vehicle model", VehicleCard("EditModel", "MODEL")},
        {"vehicle colour", VehicleCard("EditColor", "COLOR")},
        {"trailer number", VehicleCard("edNumPrishep", "NUMPRISHEP")},
        {"owner name", VehicleCard("EditFIO", "OWNER_FIO")},
        {"owner phone", VehicleCard("EditPhone", "OWNER_PHONE")},
        {"owner address", VehicleCard("EditAddress", "OWNER_ADDRESS")},
        {"owner document", VehicleCard("EditDocument", "OWNER_DOCUMENT")},
        {"passport series", VehicleCard("edSerPassport", "OWNER_SERNO")},
        {"passport number", VehicleCard("edNumPassport", "OWNER_NUMPASSPORT")},
        {"passport issuer", VehicleCard("edVidanPassport", "OWNER_VIDANPASSPORT")},
        {"vehicle comment", VehicleCard("MemoComment", "COMMENTS")},
        {"place name", PlaceCard("EditName", "NAME")},
        {"place description", PlaceCard("MemoComment", "COMMENTS")},
        {"tariff name", ServiceCard("EditName", "NAME")},
        {"tariff description", ServiceCard("MemoComment", "COMMENTS")},
        {"user last name", UserCard("EditLastName", "LAST_NAME")},
        {"user first name", UserCard("EditFirstName", "FIRST_NAME")},
        {"user middle name", UserCard("EditMiddleName", "MIDDLE_NAME")},
        {"user login", UserCard("EditLogin", "LOGIN")},
        {"user password", CheckUserPassword},
        {"user phone", UserCard("EditPhone", "PHONE")},
        {"user e-mail", UserCard("EditEmail", "EMAIL")},
        {"user comment", UserCard("MemoComment", "COMMENTS")},
        {"car park name", OptionsField("EditClubName", "PARKING_NAME")},
        {"car park address", OptionsField("EditClubAddress", "PARKING_ADDRESS")},
        {"car park phone", OptionsField("EditClubPhone", "PARKING_PHONE")},
        {"car park e-mail", OptionsField("EditClubEmail", "PARKING_EMAIL")},
        {"car park site", OptionsField("EditClubSite", "PARKING_SITE")},
        {"payment comment", CheckPaymentComment},
        {"vehicles list filter", CheckVehiclesListFilter},
        {"payments list filter", CheckPaymentsListFilter},
        {"revenue report number", CheckRevenueReportFilter},
        {"entries report number", CheckEntriesReportFilter},
        {"login", CheckLogin},
    };
    return fields;
}

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void init() { CurrentAuto = TAuto(); }

    void everyFieldTakesTheTextLiterally_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("input");
        for (int f = 0; f < Fields().size(); ++f)
            for (const TBadInput &input : BadInputs())
                QTest::addRow("%s: %s", Fields().at(f).Name, input.Name) << f << input.Text;
    }
    void everyFieldTakesTheTextLiterally()
    {
        QFETCH(int, field);
        QFETCH(QString, input);
        TTestDb db;
        db.OpenDataModule();
        CurrentUser = DModule->LoginUser("admin", "Gates908");
        DModule->OpenShift(CurrentUser.Id);
        TFormMain main(db.ProgramPath());
        FormMain = &main;
        Fields().at(field).Check(input);
    }

    // A NUL, and text longer than any column, pasted into the vehicles list
    // filter: no error box; the NUL is dropped, so the number still matches.
    void filterDropsNulAndKeepsToItsColumn()
    {
        TTestDb db;
        db.OpenDataModule();
        TFormMain main(db.ProgramPath());
        FormMain = &main;
        const int wanted = SeedAuto("В002ВВ99", "Лада", "белый");
        SeedAuto("А001АА77", "Форд", "синий");
        TModalAnswer answer;
        auto *list = new TFormAutos;
        list->show();
        QCOMPARE(EnterText(list->EditStringFilter, QString("В00") + QChar(0) + "2"), QString("В002"));
        QTest::mouseClick(list->ButtonFilter, Qt::LeftButton);
        QTRY_VERIFY(!list->IsReading());
        QCOMPARE(ShownIds(list->Table, "ID"), QList<int>{wanted});
        QCOMPARE(EnterText(list->EditStringFilter, QString(16384, QChar(0x416))).size(), ColumnLength("AUTO", "COMMENTS"));
        QTest::mouseClick(list->ButtonFilter, Qt::LeftButton);
        QTRY_VERIFY(!list->IsReading());
        QCOMPARE(list->Table->RecordCount(), 0);
        VerifyNothingUnexpected(answer);
        QCOMPARE(LikeLiteral(QString("a") + QChar(0) + "'b\n"), QString("a''b"));
        delete list;
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestBadInput test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_bad_input.moc"
