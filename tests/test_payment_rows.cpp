// The payments list's rows as its reader fills them straight from the
// statement: every column equals what the list made of the payment records
// before (texts of the vehicle and tariff, the period and method texts, the
// void links both ways), in the same order, for each way of reading.
#include <QtTest>

#include "data/UnitData.h"
#include "operations/PaidTime.h"
#include "operations/UnitPayments.h"
#include "platform/BackgroundRead.h"
#include "platform/DataGrid.h"
#include "platform/MemTable.h"
#include "tests/support/OpsKit.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

int Pay(int AAutoId, const TTarif &ATarif, int ACount, double ASumma, int AMethod, const QString &AComments)
{
    TPayment payment = BuildPayment(AAutoId, ATarif, ACount, ASumma, AComments);
    payment.Method = AMethod;
    const int id = DModule->AddPayment(&payment);
    if (id == 0)
        qFatal("payment refused");
    return id;
}

void SetMoment(int APaymentId, const QDateTime &AMoment)
{
    TDbQuery query(DModule->Connection(), "UPDATE PAYMENTS SET CREATED_TIME = :t_ WHERE ID = :id_");
    query.BindDateTime("t_", DateTimeFromQt(AMoment)).Bind("id_", APaymentId).Execute();
}

// The comments as the list has always shown them: a void names the payment
// it takes back, a payment voided within the list names its void.
QString ShownComments(const TPayment &APayment, const TPaymentList &AList)
{
    if (APayment.VoidOf != 0)
        return QString("Сторно платежа № %1: %2").arg(APayment.VoidOf).arg(APayment.Comments);
    for (const TPayment &other : AList)
        if (other.VoidOf == APayment.Id)
            return QString("Сторнирован платежом № %1").arg(other.Id)
                   + (APayment.Comments.isEmpty() ? QString() : "; ") + APayment.Comments;
    return APayment.Comments;
}

// The list's rows made, value by value through QVariants, from the payment
// records the data module reads for the same filter.
TMemRows ExpectedRows(const TMemRows &AEmpty, const TPaymentList &AList)
{
    TMemRows rows = AEmpty;
    for (const TPayment &p : AList) {
        const int row = rows.Append({});
        const QList<std::pair<const char *, QVariant>> values = {
            {"ID", p.Id},
            {"PAYMENT_TIME", p.PayTime},
            {"GOSNOMER", p.Gosnomer},
            {"MODEL", p.Model},
            {"COLOR", p.Color},
            {"SUMMA", p.Summa},
            {"TARIF_NAME", p.Tarif.Name},
            {"PRICE", p.Tarif.Price},
            {"VOLUME", p.Count},
            {"PERIOD_NAME", GetPeriodCountStr(p.Count, p.Tarif.PeriodType)},
            {"COMMENTS", ShownComments(p, AList)},
            {"AUTO_ID", p.AutoId},
            {"TARIF_ID", p.Tarif.Id},
            {"PERIOD", p.Tarif.Period},
            {"PERIOD_TYPE", p.Tarif.PeriodType},
            {"PAY_METHOD", PayMethodName(p.Method)},
            {"VOID_OF", p.VoidOf != 0 ? QVariant(p.VoidOf) : QVariant()}};
        for (const auto &[field, value] : values)
            rows.SetValue(row, field, value);
    }
    return rows;
}

// Payments of two vehicles, one with a tariff and one without, a void and
// the payment it voids (with comments longer than the column keeps), two
// payments at one moment yesterday, one stored out of time order, and one
// whose vehicle row is missing (left out by every read).
struct TFixture {
    int Missing = 0;
    int Voided = 0;
    int Void = 0;
};

TFixture Seed()
{
    StoreRows::OpenShift();
    const int first = SeedAuto("А123ВС77", "Лада", "белый");
    const int second = SeedAuto("В456ОР199", "Киа", "синий");
    const TTarif day = SeedTarif("Сутки", 500, 1, 5);
    const TTarif hour = SeedTarif("Час", 100, 1, 2);
    TFixture fixture;
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const int a = Pay(first, day, 2, 1000, PayCash, "за двое суток");
    const int b = Pay(second, TTarif(), 1, 150.5, PayCard, QString());
    const int c = Pay(second, hour, 3, 300, PayCard, "три часа");
    fixture.Voided = Pay(first, hour, 1, 100, PayCash, QString(300, QChar(u'ж')));
    TPayment reversal;
    CurrentUser.AccessRights |= RightVoidPayments;
    if (!DModule->VoidPayment(fixture.Voided, "ошибка кассира", &reversal))
        qFatal("void refused: %d", int(DModule->StayRefusal()));
    fixture.Void = reversal.Id;
    fixture.Missing = Pay(999999, day, 1, 500, PayCash, "нет ТС");
    SetMoment(a, QDateTime(yesterday, QTime(9, 0)));
    SetMoment(b, QDateTime(yesterday, QTime(9, 0)));
    // Stored after the others, taken before them.
    SetMoment(c, QDateTime(yesterday, QTime(8, 30)));
    return fixture;
}

} // namespace

class TestPaymentRows : public QObject {
    Q_OBJECT
private slots:
    void sameRowsAsTheRecords_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<bool>("byVehicle");
        const QDate today = QDate::currentDate();
        QTest::newRow("every payment (one scan)") << QDate() << QDate() << QString() << false;
        QTest::newRow("today (the period's index)") << today << today << QString() << false;
        QTest::newRow("yesterday and today") << today.addDays(-1) << today << QString() << false;
        QTest::newRow("a number's part") << QDate() << QDate() << QString("456") << false;
        QTest::newRow("one vehicle") << QDate() << QDate() << QString() << true;
        QTest::newRow("a day without payments") << today.addDays(-3) << today.addDays(-3) << QString() << false;
    }
    void sameRowsAsTheRecords()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, plate);
        QFETCH(bool, byVehicle);
        TTestDb db;
        db.OpenDataModule();
        const TFixture fixture = Seed();
        TPaymentFilter filter;
        filter.From = from;
        filter.To = to;
        filter.Plate = plate;
        if (byVehicle)
            filter.AutoId = ScalarInt(QString("SELECT ID_AUTO FROM PAYMENTS WHERE ID = %1").arg(fixture.Voided));
        const TPaymentList records = DModule->GetPaymentList(filter);

        TFormPayments list; // its fields, not shown: nothing read
        const TMemRows empty = list.findChild<TDataGrid *>("GridPayments")->Table()->NewRows();
        TReadControl control;
        const TMemRows rows = DModule->PaymentRowsReader(filter, empty)(control);
        const TMemRows expected = ExpectedRows(empty, records);

        QCOMPARE(rows.Count(), expected.Count());
        // The progress counts the rows read, the one left out too.
        QVERIFY(control.Rows() >= rows.Count());
        for (int row = 0; row < rows.Count(); ++row) {
            QVERIFY(rows.Value(row, "ID").toInt() != fixture.Missing);
            for (int field = 0; field < rows.FieldCount(); ++field)
                if (rows.Value(row, field) != expected.Value(row, field))
                    QFAIL(qPrintable(QString("row %1, %2: %3 instead of %4")
                                         .arg(row)
                                         .arg(rows.Field(field).Name, rows.Value(row, field).toString(),
                                              expected.Value(row, field).toString())));
        }
        if (from == QDate::currentDate().addDays(-3))
            QCOMPARE(rows.Count(), 0);
        else
            QVERIFY(rows.Count() > 0);
    }

    // What the fixture must hold for the comparison above to mean anything.
    void fixtureHoldsEveryCase()
    {
        TTestDb db;
        db.OpenDataModule();
        const TFixture fixture = Seed();
        TFormPayments list;
        const TMemRows empty = list.findChild<TDataGrid *>("GridPayments")->Table()->NewRows();
        TReadControl control;
        const TMemRows rows = DModule->PaymentRowsReader({}, empty)(control);
        QCOMPARE(rows.Count(), 5);
        QStringList comments;
        QStringList tarifs;
        for (int row = 0; row < rows.Count(); ++row) {
            comments << rows.Value(row, "COMMENTS").toString();
            tarifs << rows.Value(row, "TARIF_NAME").toString();
        }
        // The void comes last (taken last); the voided payment names it, cut
        // to the column's width.
        QCOMPARE(comments.last(), QString("Сторно платежа № %1: ошибка кассира").arg(fixture.Voided));
        QCOMPARE(rows.Value(4, "VOID_OF").toInt(), fixture.Voided);
        const QString voided = QString("Сторнирован платежом № %1; ").arg(fixture.Void);
        QCOMPARE(comments.at(3), (voided + QString(300, QChar(u'ж'))).left(250));
        QVERIFY(rows.Value(3, "VOID_OF").isNull());
        // Taken yesterday at 8:30, then two at 9:00 in the order of their numbers.
        QCOMPARE(comments.mid(0, 3), QStringList({"три часа", "за двое суток", ""}));
        QCOMPARE(tarifs.mid(0, 3), QStringList({"Час", "Сутки", ""}));
        QCOMPARE(rows.Value(2, "PAY_METHOD").toString(), QString("Карта"));
        QCOMPARE(rows.Value(2, "PERIOD_NAME").toString(), QString("-"));
    }

    // A period's rows take their vehicle's texts from the desk's memory: a
    // number another desk changed after the first read is shown by the next.
    void aNumberChangedAtAnotherDeskIsShownNextTime()
    {
        TTestDb db;
        db.OpenDataModule();
        Seed();
        TFormPayments list;
        const TMemRows empty = list.findChild<TDataGrid *>("GridPayments")->Table()->NewRows();
        TPaymentFilter days;
        days.From = QDate::currentDate().addDays(-1);
        days.To = QDate::currentDate();
        const int vehicle = ScalarInt("SELECT ID FROM AUTO WHERE GOSNOMER = 'В456ОР199'");
        const auto numbersOf = [&] {
            TReadControl control;
            const TMemRows rows = DModule->PaymentRowsReader(days, empty)(control);
            QStringList numbers;
            for (int row = 0; row < rows.Count(); ++row)
                if (rows.Value(row, "AUTO_ID").toInt() == vehicle)
                    numbers << rows.Value(row, "GOSNOMER").toString() + " " + rows.Value(row, "COLOR").toString();
            return numbers;
        };
        QCOMPARE(numbersOf(), QStringList({"В456ОР199 синий", "В456ОР199 синий"}));
        TDbConnection otherDesk;
        otherDesk.Open(db.DatabaseFile(), DModule->ConnectionUser(), DModule->ConnectionPassword());
        otherDesk.ExecuteSql(
            QString("UPDATE AUTO SET GOSNOMER = 'Е789КХ50', COLOR = 'зелёный' WHERE ID = %1").arg(vehicle));
        QCOMPARE(numbersOf(), QStringList({"Е789КХ50 зелёный", "Е789КХ50 зелёный"}));
    }

    // A read cancelled before it could deliver ends in TReadCancelled, not
    // in rows.
    void cancelledReadGivesNoRows()
    {
        TTestDb db;
        db.OpenDataModule();
        Seed();
        TFormPayments list;
        const TMemRows empty = list.findChild<TDataGrid *>("GridPayments")->Table()->NewRows();
        TReadControl control;
        control.Cancel();
        QVERIFY_THROWS_EXCEPTION(TReadCancelled, DModule->PaymentRowsReader({}, empty)(control));
    }
};

QTEST_MAIN(TestPaymentRows)
#include "test_payment_rows.moc"
