/*
 * Wraps the Firebird object interface in a connection, a transaction and a query type, and turns
 * every engine error into a TDbError whose code tells conflicts, duplicate keys and a lost server
 * apart. A query changes its ":name" parameters into "?" once, prepares itself on first use inside
 * the transaction that will run it, builds an input message from the bound values, and then either
 * executes once or opens a cursor whose rows land in one raw buffer read by column offsets. A
 * query given no outer transaction starts its own and commits it when it closes or finishes
 * executing. Each transaction is started through the connection, which reattaches after a lost
 * server and replays the remembered session values.
 */
#include "platform/FbDatabase.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Firebird;

namespace {

// The master interface is fetched once; a function-local static is initialised only once, even
// when several threads call this at the same time.
IMaster *Master()
{
    static IMaster *master = fb_get_master_interface();
    return master;
}

// Counts every execute and cursor open across all queries, including those that then fail; it is
// atomic so any thread may read it through ExecutedCount.
std::atomic<qint64> ExecutedStatements{0};

// Firebird counts days from 1858-11-17 and time in 1/10000 s; TDateTime counts
// days from 1899-12-30.
constexpr int FirebirdDayOffset = 15018;
// Ten thousand units per second times 86400 seconds in a day.
constexpr qint64 TimeUnitsPerDay = 864000000;

// Example: date 15019 with time 432000000 gives 1 + 0.5 = 1.5, noon on the day after the TDateTime
// origin.
TDateTime FromFirebird(ISC_DATE date, ISC_TIME time)
{
    return double(int(date) - FirebirdDayOffset) + double(time) / double(TimeUnitsPerDay);
}

// Example: -0.25 gives ms = -21600000, so days = 0 and rest = -21600000. The sign fix turns this
// into days = -1 and rest = 64800000, so the date is 15017 and the time is 648000000.
void ToFirebird(TDateTime value, ISC_DATE &date, ISC_TIME &time)
{
    // Round to whole milliseconds first, so a value read back compares equal.
    const qint64 ms = std::llround(value * 86400000.0);
    // Integer division truncates toward zero, so a negative ms leaves a negative remainder that
    // the next step corrects.
    qint64 days = ms / 86400000;
    qint64 rest = ms % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    date = ISC_DATE(days + FirebirdDayOffset);
    // One millisecond is ten of Firebird's 1/10000 s units.
    time = ISC_TIME(rest * 10);
}

// Walks the status vector, in which each entry is a tag and a value; a C-string entry also carries
// a length, so it takes three slots instead of two.
bool HasCode(const IStatus *status, ISC_STATUS code)
{
    const ISC_STATUS *v = status->getErrors();
    while (v && v[0] != isc_arg_end) {
        if (v[0] == isc_arg_gds && v[1] == code)
            return true;
        if (v[0] == isc_arg_cstring)
            v += 3;
        else
            v += 2;
    }
    return false;
}

// The server went away (stopped, restarted, network lost).
const ISC_STATUS ConnectionLostCodes[] = {isc_network_error,      isc_net_read_err,  isc_net_write_err,
                                          isc_lost_db_connection, isc_conn_lost,     isc_att_shutdown,
                                          isc_shutdown,           isc_net_connect_err};

// The code stored in the error is chosen by priority. Conflict codes come first, and because the
// loop overwrites, deadlock wins over update conflict, which wins over lock conflict. Next come
// the lost-connection codes, taking the first one that matches. Otherwise the first code in the
// vector is used, and 0 is used when there is none.
[[noreturn]] void Raise(IStatus *status)
{
    char buffer[2048];
    // formatStatus writes the engine's full message text into the buffer and truncates it to the
    // buffer's size.
    Master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    int code = 0;
    for (ISC_STATUS c : {ISC_STATUS(isc_lock_conflict), ISC_STATUS(isc_update_conflict), ISC_STATUS(isc_deadlock)})
        if (HasCode(status, c))
            code = int(c);
    for (ISC_STATUS c : ConnectionLostCodes)
        if (!code && HasCode(status, c))
            code = int(c);
    const ISC_STATUS *v = status->getErrors();
    if (!code && v && v[0] == isc_arg_gds)
        code = int(v[1]);
    throw TDbError("TDbError", QString::fromUtf8(buffer).trimmed(), code);
}

// Owns a status object and turns an error into TDbError.
class TStatus {
public:
    TStatus() : FRaw(Master()->getStatus()), FWrapper(FRaw) {}
    ~TStatus() { FRaw->dispose(); }
    // The overload means the real address of a TStatus cannot be taken with &.
    CheckStatusWrapper *operator&() { return &FWrapper; }
    bool Failed() { return FWrapper.getState() & IStatus::STATE_ERRORS; }
    void Check()
    {
        if (Failed())
            Raise(&FWrapper);
    }

private:
    IStatus *FRaw;
    CheckStatusWrapper FWrapper;
};

// Builds the transaction parameter block: a version byte followed by one-byte flags.
std::vector<unsigned char> TransactionParameters(bool readOnly, bool noWait)
{
    // A read sees one consistent snapshot (cheaper per row than read
    // committed); a write sees what other desks committed.
    std::vector<unsigned char> tpb = {isc_tpb_version3};
    if (readOnly) {
        tpb.push_back(isc_tpb_concurrency);
        tpb.push_back(isc_tpb_read);
    } else {
        tpb.push_back(isc_tpb_read_committed);
        tpb.push_back(isc_tpb_rec_version);
        tpb.push_back(isc_tpb_write);
    }
    if (noWait || readOnly) {
        tpb.push_back(isc_tpb_nowait);
    } else {
        // A write waits a little for a row another desk holds, then fails.
        tpb.push_back(isc_tpb_wait);
        // The lock timeout is given as a one-byte length followed by the value, so the wait is 10
        // seconds.
        tpb.push_back(isc_tpb_lock_timeout);
        tpb.push_back(1);
        tpb.push_back(10);
    }
    return tpb;
}

// The caller owns the returned handle; an error while starting surfaces as TDbError through Check.
ITransaction *StartTransactionOn(IAttachment *attachment, bool readOnly, bool noWait)
{
    if (!attachment)
        throw TDbError("TDbError", QStringLiteral("Нет подключения к базе данных"));
    const auto tpb = TransactionParameters(readOnly, noWait);
    TStatus status;
    ITransaction *tra = attachment->startTransaction(&status, unsigned(tpb.size()), tpb.data());
    status.Check();
    return tra;
}


// Replaces ":name" parameters by "?" outside string literals, quoted
// identifiers and comments; returns the names in order of appearance.
QByteArray TranslateParameters(const QString &sql, QStringList &names)
{
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"') {
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote inside a literal is an escaped quote, as in 'it''s', so
                    // scanning continues past it.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal leaves j at n, and mid then copies the rest of the text
            // unchanged.
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            int j = sql.indexOf('\n', i);
            // A line comment with no newline runs to the end of the text.
            if (j < 0)
                j = n - 1;
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            int j = sql.indexOf("*/", i + 2);
            j = j < 0 ? n - 1 : j + 1;
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == ':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == '_')) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_'))
                ++j;
            names << sql.mid(i + 1, j - i - 1);
            out += '?';
            // Steps back one because the for loop advances i again.
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

enum class TParamKind { Null, Integer, Double, Text, Moment };

// Only the member that matches Kind is meaningful. Moment keeps its TDateTime value in Real.
struct TParamValue {
    TParamKind Kind = TParamKind::Null;
    qint64 Int = 0;
    double Real = 0;
    QByteArray Text;
};

} // namespace

TDbError::TDbError(const QString &typeName, const QString &message, int sqlCode)
    : std::runtime_error(message.toStdString()), FTypeName(typeName), FMessage(message), FSqlCode(sqlCode)
{
}

// These checks compare against the code that Raise chose, so a conflict is recognised even when
// the engine also reported other codes.
bool TDbError::IsConflict() const
{
    return FSqlCode == isc_lock_conflict || FSqlCode == isc_update_conflict || FSqlCode == isc_deadlock;
}

bool TDbError::IsUniqueViolation() const
{
    return FSqlCode == isc_unique_key_violation || FSqlCode == isc_no_dup;
}

bool TDbError::IsConnectionLost() const
{
    return std::find(std::begin(ConnectionLostCodes), std::end(ConnectionLostCodes), FSqlCode)
        != std::end(ConnectionLostCodes);
}

// ---------------------------------------------------------------- transaction

TDbTransaction::TDbTransaction(TDbConnection &connection, bool readOnly, bool noWait)
    : FConnection(connection), FHandle(connection.StartTransaction(readOnly, noWait))
{
}

// An uncommitted transaction is rolled back when it goes out of scope. A successful rollback frees
// the Firebird object itself, so release is needed only after a failure.
TDbTransaction::~TDbTransaction()
{
    if (FHandle) {
        TStatus status;
        FHandle->rollback(&status);
        if (status.Failed())
            FHandle->release();
    }
}

// The answer buffer starts zeroed, so a reply that is too short fails the item check instead of
// reading random bytes.
qint64 TDbTransaction::OldestActive() const
{
    const unsigned char items[] = {isc_info_tra_oldest_active, isc_info_end};
    unsigned char answer[32] = {};
    TStatus status;
    FHandle->getInfo(&status, sizeof items, items, sizeof answer, answer);
    status.Check();
    // The item, its value's length in two bytes, then the value; all low byte first.
    if (answer[0] != isc_info_tra_oldest_active)
        throw TDbError("TDbError", QStringLiteral("Сервер не сообщил сведения о транзакции"));
    const int length = answer[1] | (answer[2] << 8);
    qint64 value = 0;
    // Little-endian decode, with the highest byte first into the shift. For example, length 4 with
    // bytes 10 00 00 00 gives 16. Bytes past the eighth are ignored.
    for (int i = length - 1; i >= 0 && i < 8; --i)
        value = (value << 8) | answer[3 + i];
    return value;
}

void TDbTransaction::Commit()
{
    if (!FHandle)
        return;
    TStatus status;
    FHandle->commit(&status);
    status.Check();
    // The handle is cleared only after a successful commit, so after a failed commit the
    // destructor still rolls back.
    FHandle = nullptr;
}

void TDbTransaction::Rollback()
{
    if (!FHandle)
        return;
    TStatus status;
    FHandle->rollback(&status);
    // The handle is cleared before the error is reported, so a failed rollback is not attempted
    // again by the destructor.
    FHandle = nullptr;
    status.Check();
}

// ---------------------------------------------------------------- query

struct TDbQuery::Impl {
    // The query does not own Outer; when it is null the query runs in Own, a transaction it starts
    // itself and finishes.
    TDbConnection &Connection;
    TDbTransaction *Outer;
    QStringList ParamNames;
    QByteArray Sql;
    QHash<QString, TParamValue> Values;
    IStatement *Statement = nullptr;
    IResultSet *Cursor = nullptr;
    // Own is started lazily by Transaction() and ended by FinishOwn, Close, Execute or the
    // destructor.
    ITransaction *Own = nullptr;
    IMessageMetadata *OutMeta = nullptr;
    // Receives each fetched or returned row in the layout given by OutMeta; columns are read from
    // it by offset.
    std::vector<unsigned char> Row;
    // Reading a column without a current row throws.
    bool HasRow = false;

    struct TColumn {
        QString Name;
        unsigned Type, Offset, NullOffset, Length;
        int Scale;
        bool FirstOfName; // a later column of an equal name is never found by name
    };
    std::vector<TColumn> Columns;
    // Where the next lookup by name starts: a row is mostly read in the
    // order of its columns, so each lookup then costs one comparison.
    mutable size_t NextLookup = 0;

    Impl(TDbConnection &c, TDbTransaction *t) : Connection(c), Outer(t) {}

    // readOnly matters only when Own is first started; later calls return the same transaction
    // whatever they ask for.
    ITransaction *Transaction(bool readOnly)
    {
        if (Outer)
            return Outer->Handle();
        if (!Own)
            Own = Connection.StartTransaction(readOnly, false);
        return Own;
    }

    // A failed commit is released and rethrown; a failed rollback is released quietly. Either way
    // Own is left null.
    void FinishOwn(bool commit)
    {
        if (!Own)
            return;
        TStatus status;
        if (commit)
            Own->commit(&status);
        else
            Own->rollback(&status);
        if (status.Failed()) {
            Own->release();
            Own = nullptr;
            if (commit)
                status.Check();
            return;
        }
        Own = nullptr;
    }

    // Prepared on first use inside the transaction that will run it, so a
    // read never holds a write transaction open.
    void EnsurePrepared(bool readOnly)
    {
        if (Statement)
            return;
        // The transaction first: starting it may attach to the server again.
        ITransaction *transaction = Transaction(readOnly);
        TStatus status;
        // The 3 is the SQL dialect. Prefetching the metadata lets the following describe calls
        // avoid further round trips to the server.
        Statement = Connection.Handle()->prepare(&status, transaction, 0, Sql.constData(), 3,
                                                 IStatement::PREPARE_PREFETCH_METADATA);
        status.Check();
        // Columns are described once per prepared statement, because a statement that is already
        // prepared returns early above.
        DescribeOutput();
    }

    void DescribeOutput()
    {
        TStatus status;
        OutMeta = Statement->getOutputMetadata(&status);
        status.Check();
        const unsigned count = OutMeta->getCount(&status);
        Columns.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            TColumn col;
            col.Name = QString::fromUtf8(OutMeta->getAlias(&status, i)).toUpper();
            // Firebird marks a nullable column by setting the low bit of its type code; clearing
            // it lets the switches below compare against the plain codes.
            col.Type = OutMeta->getType(&status, i) & ~1u;
            col.Offset = OutMeta->getOffset(&status, i);
            col.NullOffset = OutMeta->getNullOffset(&status, i);
            col.Length = OutMeta->getLength(&status, i);
            col.Scale = OutMeta->getScale(&status, i);
            // Checked against the columns already added, so only the first of several equal
            // aliases can be found by name; the others are reachable only by index.
            col.FirstOfName = FindColumn(col.Name) < 0;
            Columns.push_back(col);
        }
        // FindColumn above moved the lookup start, so it is put back at the first column.
        NextLookup = 0;
        status.Check();
        // The row buffer gets exactly the size of the output message.
        Row.assign(OutMeta->getMessageLength(&status), 0);
        status.Check();
    }

    // Builds an input message whose types follow the bound values; the engine
    // converts them to the parameters' own types.
    IMessageMetadata *BuildInput(std::vector<unsigned char> &buffer)
    {
        const unsigned count = unsigned(ParamNames.size());
        if (count == 0)
            return nullptr;
        TStatus status;
        IMessageMetadata *declared = Statement->getInputMetadata(&status);
        status.Check();
        IMetadataBuilder *builder = Master()->getMetadataBuilder(&status, count);
        status.Check();
        std::vector<const TParamValue *> values(count);
        // Shared default value of kind Null.
        static const TParamValue Null;
        for (unsigned i = 0; i < count; ++i) {
            auto it = Values.constFind(ParamNames[int(i)]);
            if (it == Values.constEnd()) {
                builder->release();
                declared->release();
                throw TDbError("TDbError", QStringLiteral("Не задан параметр :%1").arg(ParamNames[int(i)]));
            }
            // These pointers into Values stay valid because the hash is not changed while the
            // message is built.
            values[i] = &it.value();
            // The declared type is used only to choose between a date, a time and a timestamp for
            // a Moment value.
            const unsigned declaredType = declared->getType(&status, i) & ~1u;
            switch (values[i]->Kind) {
            case TParamKind::Null:
                // Adding 1 marks the field as nullable, which is needed so a null indicator can be
                // sent. A null is sent as a VARCHAR(1) with the indicator set.
                builder->setType(&status, i, SQL_VARYING + 1);
                builder->setLength(&status, i, 1);
                break;
            case TParamKind::Integer:
                builder->setType(&status, i, SQL_INT64 + 1);
                builder->setScale(&status, i, 0);
                break;
            case TParamKind::Double:
                builder->setType(&status, i, SQL_DOUBLE + 1);
                break;
            case TParamKind::Text:
                builder->setType(&status, i, SQL_VARYING + 1);
                builder->setCharSet(&status, i, 4 /* UTF8 */);
                // An empty string still gets length 1, because a zero-length field is not
                // accepted; the two-byte length written later says 0.
                builder->setLength(&status, i, unsigned(std::max<int>(1, values[i]->Text.size())));
                break;
            case TParamKind::Moment:
                if (declaredType == SQL_TYPE_DATE || declaredType == SQL_TYPE_TIME)
                    builder->setType(&status, i, declaredType + 1);
                else
                    builder->setType(&status, i, SQL_TIMESTAMP + 1);
                break;
            }
        }
        status.Check();
        declared->release();
        IMessageMetadata *meta = builder->getMetadata(&status);
        builder->release();
        status.Check();
        // The buffer starts zeroed, so the unused field of a null parameter sends zeros.
        buffer.assign(meta->getMessageLength(&status), 0);
        for (unsigned i = 0; i < count; ++i) {
            unsigned char *field = buffer.data() + meta->getOffset(&status, i);
            auto *nullFlag = reinterpret_cast<short *>(buffer.data() + meta->getNullOffset(&status, i));
            const TParamValue &v = *values[i];
            *nullFlag = v.Kind == TParamKind::Null ? -1 : 0;
            switch (v.Kind) {
            case TParamKind::Null:
                break;
            case TParamKind::Integer:
                std::memcpy(field, &v.Int, sizeof(qint64));
                break;
            case TParamKind::Double:
                std::memcpy(field, &v.Real, sizeof(double));
                break;
            case TParamKind::Text: {
                // A varying field is a two-byte length followed by the bytes, in the space
                // reserved by setLength.
                const unsigned short len = (unsigned short)v.Text.size();
                std::memcpy(field, &len, sizeof len);
                std::memcpy(field + 2, v.Text.constData(), len);
                break;
            }
            case TParamKind::Moment: {
                ISC_DATE date;
                ISC_TIME time;
                ToFirebird(v.Real, date, time);
                // This is the type chosen in the first pass, so the value is written in the same
                // layout the builder declared.
                const unsigned type = meta->getType(&status, i) & ~1u;
                if (type == SQL_TYPE_DATE)
                    std::memcpy(field, &date, sizeof date);
                else if (type == SQL_TYPE_TIME)
                    std::memcpy(field, &time, sizeof time);
                else {
                    ISC_TIMESTAMP ts{date, time};
                    std::memcpy(field, &ts, sizeof ts);
                }
                break;
            }
            }
        }
        status.Check();
        return meta;
    }

    // Column names of a statement that has not run yet.
    void Describe()
    {
        if (Statement)
            return;
        EnsurePrepared(true);
        FinishOwn(true);
    }

    // The first pass starts at the column after the previous hit and wraps around. For example,
    // with columns ID, NAME, SUM, reading ID and then NAME finds each at the first step. The
    // second pass ignores case. An empty column list returns -1 without evaluating the modulo.
    int FindColumn(QAnyStringView name) const
    {
        const size_t count = Columns.size();
        for (size_t step = 0; step < count; ++step) {
            const size_t i = (NextLookup + step) % count;
            if (Columns[i].FirstOfName && QAnyStringView::compare(name, Columns[i].Name) == 0) {
                NextLookup = i + 1;
                return int(i);
            }
        }
        for (size_t i = 0; i < count; ++i)
            if (Columns[i].FirstOfName && QAnyStringView::compare(name, Columns[i].Name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    const TColumn &Column(QAnyStringView name) const
    {
        const int index = FindColumn(name);
        if (index < 0)
            throw TDbError("TDbError", QStringLiteral("Поле %1 не найдено").arg(name.toString()));
        return Columns[size_t(index)];
    }

    const TColumn &ColumnAt(int index) const
    {
        if (index < 0 || size_t(index) >= Columns.size())
            throw TDbError("TDbError", QStringLiteral("Нет поля с номером %1").arg(index));
        return Columns[size_t(index)];
    }

    void RequireRow() const
    {
        if (!HasRow)
            throw TDbError("TDbError", QStringLiteral("Нет текущей записи"));
    }

    bool IsNull(const TColumn &c) const
    {
        RequireRow();
        // A nonzero null indicator means the column is null.
        return *reinterpret_cast<const short *>(Row.data() + c.NullOffset) != 0;
    }

    // Typed reads of the common column types without boxing in a QVariant;
    // any other type goes through Read() and its conversions.
    qint64 ReadInt64(const TColumn &c) const
    {
        if (IsNull(c))
            return 0;
        const unsigned char *p = Row.data() + c.Offset;
        // A scaled column, for example NUMERIC(10,2), goes through Read as a double and is
        // rounded: 12.50 stored as 1250 with scale -2 reads as 12.5 and returns 13.
        if (c.Scale == 0) {
            switch (c.Type) {
            case SQL_SHORT:
                return Load<short>(p);
            case SQL_LONG:
                return Load<ISC_LONG>(p);
            case SQL_INT64:
                return Load<ISC_INT64>(p);
            default:
                break;
            }
        }
        const QVariant v = Read(c);
        if (v.metaType().id() == QMetaType::Double)
            return qint64(std::llround(v.toDouble()));
        return v.toLongLong();
    }

    double ReadDouble(const TColumn &c) const
    {
        if (IsNull(c))
            return 0;
        const unsigned char *p = Row.data() + c.Offset;
        switch (c.Type) {
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return Load<double>(p);
        // A timestamp is returned as TDateTime days through FromFirebird.
        case SQL_TIMESTAMP: {
            const auto ts = Load<ISC_TIMESTAMP>(p);
            return FromFirebird(ts.timestamp_date, ts.timestamp_time);
        }
        default:
            return Read(c).toDouble();
        }
    }

    QString ReadString(const TColumn &c) const
    {
        // A column of any type other than VARYING is converted from Read's variant, so a number
        // reads as its text. A null gives an empty QString.
        if (c.Type != SQL_VARYING)
            return Read(c).toString();
        if (IsNull(c))
            return QString();
        const unsigned char *p = Row.data() + c.Offset;
        // The first two bytes are the length of the value; the UTF-8 bytes follow them.
        return QString::fromUtf8(reinterpret_cast<const char *>(p + 2), Load<unsigned short>(p));
    }

    // Copies through memcpy so that an unaligned offset in the row buffer is read without a
    // misaligned access.
    template <typename T>
    static T Load(const unsigned char *p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    // Returns an invalid QVariant for null. Otherwise integers come back as qint64 or, when
    // scaled, as a double; timestamps, dates and times come back as TDateTime days; a blob is read
    // as text.
    QVariant Read(const TColumn &c) const
    {
        if (IsNull(c))
            return QVariant();
        const unsigned char *p = Row.data() + c.Offset;
        auto scaled = [&](qint64 v) -> QVariant {
            if (c.Scale == 0)
                return QVariant(v);
            // A scale of -2 with a stored 1250 gives 12.5.
            return QVariant(double(v) * std::pow(10.0, c.Scale));
        };
        switch (c.Type) {
        case SQL_SHORT:
            return scaled(Load<short>(p));
        case SQL_LONG:
            return scaled(Load<ISC_LONG>(p));
        case SQL_INT64:
            return scaled(Load<ISC_INT64>(p));
        case SQL_FLOAT:
            return double(Load<float>(p));
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
        case SQL_TIMESTAMP:
            return ReadDouble(c);
        case SQL_BOOLEAN:
            return bool(*p);
        case SQL_VARYING:
            return ReadString(c);
        case SQL_TEXT: {
            QByteArray raw(reinterpret_cast<const char *>(p), int(c.Length));
            // A CHAR column is padded with spaces to its length, so the padding is removed.
            while (raw.endsWith(' '))
                raw.chop(1);
            return QString::fromUtf8(raw);
        }
        case SQL_TYPE_DATE:
            // A date alone gives a whole number of days with no time part.
            return FromFirebird(Load<ISC_DATE>(p), 0);
        case SQL_TYPE_TIME:
            // A time alone gives a fraction of a day: 432000000 becomes 0.5.
            return double(Load<ISC_TIME>(p)) / double(TimeUnitsPerDay);
        case SQL_BLOB:
            return ReadTextBlob(Load<ISC_QUAD>(p));
        default:
            throw TDbError("TDbError", QStringLiteral("Неподдерживаемый тип поля %1").arg(c.Name));
        }
    }

    QString ReadTextBlob(ISC_QUAD id) const
    {
        TStatus status;
        // The blob must be opened in the transaction that fetched the row.
        ITransaction *tra = Outer ? Outer->Handle() : Own;
        IBlob *blob = Connection.Handle()->openBlob(&status, tra, &id, 0, nullptr);
        status.Check();
        QByteArray data;
        char chunk[16384];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(&status, sizeof chunk, chunk, &got);
            // Reading stops on end of data or on an error, and whatever was read so far is
            // returned.
            if (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_SEGMENT)
                break;
            data.append(chunk, int(got));
        }
        blob->close(&status);
        return QString::fromUtf8(data);
    }

    // The cursor is closed before the statement is freed and the statement before the transaction
    // ends. A transaction the query owns is committed, and rolled back only if the commit fails.
    // Each release follows a failed call, since a successful close, free, commit or rollback frees
    // the object itself.
    ~Impl()
    {
        TStatus status;
        if (Cursor) {
            Cursor->close(&status);
            if (status.Failed())
                Cursor->release();
        }
        if (OutMeta)
            OutMeta->release();
        if (Statement) {
            TStatus s2;
            Statement->free(&s2);
            if (s2.Failed())
                Statement->release();
        }
        if (Own) {
            TStatus s3;
            Own->commit(&s3);
            if (s3.Failed()) {
                TStatus s4;
                Own->rollback(&s4);
                if (s4.Failed())
                    Own->release();
            }
        }
    }
};

TDbQuery::TDbQuery(TDbConnection &connection, const QString &sql, TDbTransaction *transaction)
    : d(new Impl(connection, transaction))
{
    // Only the text is translated here; preparation waits until the first Execute, Open or field
    // query.
    d->Sql = TranslateParameters(sql, d->ParamNames);
}

TDbQuery::~TDbQuery() = default;

// A leading ":" is dropped from the name, so ":id" and "id" bind the same parameter. Binding a
// name again replaces its value, so a prepared query can be run again with new values.
TDbQuery &TDbQuery::Bind(const QString &name, const QVariant &value)
{
    TParamValue v;
    if (!value.isValid() || value.isNull()) {
        v.Kind = TParamKind::Null;
    } else {
        switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::Long:
            v.Kind = TParamKind::Integer;
            v.Int = value.toLongLong();
            break;
        case QMetaType::Bool:
            // A boolean is sent as the integer 1 or 0.
            v.Kind = TParamKind::Integer;
            v.Int = value.toBool() ? 1 : 0;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            v.Kind = TParamKind::Double;
            v.Real = value.toDouble();
            break;
        case QMetaType::QDateTime:
            v.Kind = TParamKind::Moment;
            v.Real = DateTimeFromQt(value.toDateTime());
            break;
        case QMetaType::QDate:
            v.Kind = TParamKind::Moment;
            v.Real = DateFromQt(value.toDate());
            break;
        default:
            // Strings and any type not listed above are sent as UTF-8 text, converted by
            // QVariant::toString.
            v.Kind = TParamKind::Text;
            v.Text = value.toString().toUtf8();
            break;
        }
    }
    d->Values.insert(name.startsWith(':') ? name.mid(1) : name, v);
    return *this;
}

TDbQuery &TDbQuery::BindDateTime(const QString &name, TDateTime value)
{
    TParamValue v;
    v.Kind = TParamKind::Moment;
    v.Real = value;
    d->Values.insert(name.startsWith(':') ? name.mid(1) : name, v);
    return *this;
}

TDbQuery &TDbQuery::BindNull(const QString &name)
{
    return Bind(name, QVariant());
}

int TDbQuery::Execute()
{
    // Close first ends any earlier cursor and commits an own transaction, so each execute starts
    // in a fresh one.
    Close();
    d->EnsurePrepared(false);
    std::vector<unsigned char> input;
    IMessageMetadata *inMeta = d->BuildInput(input);
    TStatus status;
    ITransaction *tra = d->Transaction(false);
    ++ExecutedStatements;
    // A statement with output columns, such as EXECUTE PROCEDURE or INSERT ... RETURNING, writes
    // its single result row straight into Row.
    const bool returns = !d->Columns.empty();
    d->Statement->execute(&status, tra, inMeta, inMeta ? input.data() : nullptr,
                          returns ? d->OutMeta : nullptr, returns ? d->Row.data() : nullptr);
    if (inMeta)
        inMeta->release();
    if (status.Failed()) {
        // The own transaction is rolled back before the error is thrown, so no partial work stays
        // pending.
        d->FinishOwn(false);
        status.Check();
    }
    const int changed = int(d->Statement->getAffectedRecords(&status));
    // The returned row stays readable from Row after the own transaction is committed below.
    d->HasRow = returns;
    d->FinishOwn(true);
    return changed;
}

void TDbQuery::Open()
{
    Close();
    // Read-only preparation means a query opened with its own transaction reads in a snapshot with
    // no wait.
    d->EnsurePrepared(true);
    std::vector<unsigned char> input;
    IMessageMetadata *inMeta = d->BuildInput(input);
    TStatus status;
    ITransaction *tra = d->Transaction(true);
    ++ExecutedStatements;
    d->Cursor = d->Statement->openCursor(&status, tra, inMeta, inMeta ? input.data() : nullptr, d->OutMeta, 0);
    if (inMeta)
        inMeta->release();
    if (status.Failed()) {
        // Cleared so that a later Close does not try to close a cursor that was never opened.
        d->Cursor = nullptr;
        d->FinishOwn(false);
        status.Check();
    }
}

bool TDbQuery::Next()
{
    if (!d->Cursor) {
        d->HasRow = false;
        return false;
    }
    TStatus status;
    // fetchNext returns RESULT_OK for a row; anything else means the rows are used up.
    const int rc = d->Cursor->fetchNext(&status, d->Row.data());
    status.Check();
    d->HasRow = rc == IStatus::RESULT_OK;
    if (!d->HasRow)
        Close();
    return d->HasRow;
}

void TDbQuery::Close()
{
    if (d->Cursor) {
        TStatus status;
        d->Cursor->close(&status);
        if (status.Failed())
            d->Cursor->release();
        d->Cursor = nullptr;
    }
    // An own transaction is committed even when only reading, which ends the read snapshot.
    d->FinishOwn(true);
}

int TDbQuery::FieldCount() const
{
    // May prepare the statement, so this can throw a TDbError from the server.
    d->Describe();
    return int(d->Columns.size());
}

QString TDbQuery::FieldName(int index) const
{
    d->Describe();
    return d->ColumnAt(index).Name;
}

int TDbQuery::FieldIndex(QAnyStringView name) const
{
    // Does not prepare first, so before Execute, Open or a field query it returns -1.
    return d->FindColumn(name);
}

bool TDbQuery::IsNull(QAnyStringView name) const { return d->IsNull(d->Column(name)); }
// The 64-bit value is cut to int.
int TDbQuery::AsInt(QAnyStringView name) const { return int(AsInt64(name)); }

qint64 TDbQuery::AsInt64(QAnyStringView name) const { return d->ReadInt64(d->Column(name)); }
double TDbQuery::AsDouble(QAnyStringView name) const { return d->ReadDouble(d->Column(name)); }
QString TDbQuery::AsString(QAnyStringView name) const { return d->ReadString(d->Column(name)); }
TDateTime TDbQuery::AsDateTime(QAnyStringView name) const { return d->ReadDouble(d->Column(name)); }
QVariant TDbQuery::Value(int index) const { return d->Read(d->ColumnAt(index)); }
// The total for all queries in the process, not for this query alone.
qint64 TDbQuery::ExecutedCount() { return ExecutedStatements.load(); }

// ---------------------------------------------------------------- connection

TDbConnection::TDbConnection() = default;

TDbConnection::~TDbConnection()
{
    Close();
}

// The credentials are kept so that Reconnect can attach again without the caller.
void TDbConnection::Open(const QString &database, const QString &user, const QString &password)
{
    Close();
    FDatabase = database;
    FUser = user;
    FPassword = password;
    Attach();
}

void TDbConnection::Attach()
{
    TStatus status;
    IUtil *util = Master()->getUtilInterface();
    IXpbBuilder *dpb = util->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    status.Check();
    // Errors from the inserts are collected in one status and checked together below.
    dpb->insertString(&status, isc_dpb_user_name, FUser.toUtf8().constData());
    dpb->insertString(&status, isc_dpb_password, FPassword.toUtf8().constData());
    // UTF8 as the connection character set matches the UTF-8 conversions used for every text in
    // and out.
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
    if (status.Failed()) {
        dpb->dispose();
        status.Check();
    }
    IProvider *provider = Master()->getDispatcher();
    const QByteArray name = FDatabase.toUtf8();
    IAttachment *att = provider->attachDatabase(&status, name.constData(), dpb->getBufferLength(&status),
                                                dpb->getBuffer(&status));
    // The parameter block and the provider are freed before the check, so a failed attach frees
    // them too.
    dpb->dispose();
    provider->release();
    status.Check();
    FAttachment = att;
    // A fresh attachment clears the lost flag, so StartTransaction stops reconnecting.
    FLost = false;
}

void TDbConnection::CancelOperation()
{
    if (!FAttachment)
        return;
    TStatus status;
    // The fb_cancel_raise mode makes the statement running on this attachment fail with an error.
    // The status of the cancel itself is not checked.
    FAttachment->cancelOperation(&status, fb_cancel_raise);
}

void TDbConnection::Detach()
{
    if (!FAttachment)
        return;
    TStatus status;
    FAttachment->detach(&status);
    // A failed detach leaves the object alive, so it is released explicitly; either way the
    // pointer is cleared.
    if (status.Failed())
        FAttachment->release();
    FAttachment = nullptr;
}

void TDbConnection::Close()
{
    // The remembered session values are not cleared here.
    Detach();
    FDatabase.clear();
    FLost = false;
}

// A lost connection is detected only here, when a transaction is started. The flag is set before
// reconnecting, so if Reconnect throws, the next call tries again from the start. Only one retry
// is made after a successful reconnect.
ITransaction *TDbConnection::StartTransaction(bool readOnly, bool noWait)
{
    if (FLost)
        Reconnect();
    try {
        return StartTransactionOn(FAttachment, readOnly, noWait);
    } catch (const TDbError &error) {
        if (!error.IsConnectionLost())
            throw;
    }
    FLost = true;
    Reconnect();
    return StartTransactionOn(FAttachment, readOnly, noWait);
}

void TDbConnection::Reconnect()
{
    Detach();
    QString reason;
    // Each attempt after the first waits ReconnectWaitMs first. A failure while replaying a
    // session value counts as a failed attempt too, and the last reason is kept for the message.
    for (int attempt = 1; attempt <= ReconnectAttempts; ++attempt) {
        if (attempt > 1)
            QThread::msleep(ulong(ReconnectWaitMs));
        try {
            Attach();
            // Replaying runs queries that start transactions through this connection; Attach has
            // already cleared FLost, so no further reconnect is started.
            for (auto value = FSessionValues.cbegin(); value != FSessionValues.cend(); ++value)
                ApplySessionValue(value.key(), value.value());
            return;
        } catch (const TDbError &error) {
            reason = error.Message();
        }
    }
    throw TDbError("TDbError",
                   QStringLiteral("Нет связи с сервером базы данных: действие не выполнено.\r\n"
                                  "Повторите его, когда сервер снова будет доступен.\r\n"
                                  "Текст ошибки: ")
                       + reason,
                   isc_network_error);
}

// Runs the statement in its own transaction, which Execute commits, and returns the number of rows
// changed.
int TDbConnection::ExecuteSql(const QString &sql)
{
    TDbQuery query(*this, sql);
    return query.Execute();
}

void TDbConnection::SetSessionValue(const QString &name, const QString &value)
{
    // The value is applied first, so if the server refuses it the remembered set stays as it was.
    // An empty value is sent as NULL, which removes the variable, and it is forgotten here too.
    ApplySessionValue(name, value);
    if (value.isEmpty())
        FSessionValues.remove(name);
    else
        FSessionValues.insert(name, value);
}

void TDbConnection::ApplySessionValue(const QString &name, const QString &value)
{
    // RDB$DATABASE has one row, so the select runs the function exactly once.
    TDbQuery set(*this, "SELECT RDB$SET_CONTEXT('USER_SESSION', :name_, :value_) AS DONE FROM RDB$DATABASE");
    set.Bind("name_", name).Bind("value_", value.isEmpty() ? QVariant() : QVariant(value)).Open();
    // Fetching the row is what runs the function. The cursor and the own transaction are closed
    // and committed when the query object is destroyed.
    set.Next();
}

namespace {

void (*EngineStoppedHandler)() = nullptr;

// Firebird calls this during its shutdown with the reason; only a shutdown caused by a signal
// calls the registered handler.
int EngineShutDown(const int reason, const int, void *)
{
    if (reason == fb_shutrsn_signal && EngineStoppedHandler)
        EngineStoppedHandler();
    return 0; // nothing to refuse: the engine goes on with its shutdown
}

} // namespace

// Remembers the handler and registers the callback for the phase after the providers are shut
// down. The status of the registration is not checked.
void OnEngineStoppedBySignal(void (*handler)())
{
    EngineStoppedHandler = handler;
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, EngineShutDown, fb_shut_postproviders, nullptr);
}
