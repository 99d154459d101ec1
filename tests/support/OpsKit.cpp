/*
 * Helpers for the operation window tests. They seed vehicles, places and tariffs through the
 * global DModule, run SQL on its connection, move a stay's check-in back, switch receipts to
 * workbook output and normalise line breaks. The seeding helpers end the process with qFatal when
 * the data module returns a non-positive id, so tests can use the returned ids directly.
 */
#include "tests/support/OpsKit.h"

#include "data/UnitData.h"
#include "operations/Receipt.h"
#include "platform/FbDatabase.h"

namespace OpsKit {

int SeedAuto(const QString &AGosnomer, const QString &AModel, const QString &AColor)
{
    TAuto autoRecord;
    autoRecord.Gosnomer = AGosnomer;
    autoRecord.Model = AModel;
    autoRecord.Color = AColor;
    const int id = DModule->AddAuto(&autoRecord);
    if (id <= 0)
        qFatal("cannot seed the vehicle");
    return id;
}

int SeedPlace(const QString &AName)
{
    TPlace place;
    place.Name = AName;
    place.IsActive = true;
    const int id = DModule->AddPlace(&place);
    if (id <= 0)
        qFatal("cannot seed the place");
    return id;
}

TTarif SeedTarif(const QString &AName, double APrice, int APeriod, int APeriodType)
{
    TTarif tarif;
    tarif.Name = AName;
    tarif.Price = APrice;
    tarif.Period = APeriod;
    tarif.PeriodType = APeriodType;
    tarif.IsActive = true;
    const int id = DModule->AddTarif(&tarif);
    if (id <= 0)
        qFatal("cannot seed the tariff");
    // The tariff is read back by its new id, not returned from the local struct.
    return DModule->GetTarifById(id);
}

QVariant Scalar(const QString &ASql)
{
    TDbQuery query(DModule->Connection(), ASql);
    query.Open();
    // An empty result gives an invalid QVariant, which ScalarInt and ScalarDouble turn into 0.
    return query.Next() ? query.Value(0) : QVariant();
}

int ScalarInt(const QString &ASql)
{
    return Scalar(ASql).toInt();
}

double ScalarDouble(const QString &ASql)
{
    return Scalar(ASql).toDouble();
}

void Exec(const QString &ASql)
{
    DModule->Connection().ExecuteSql(ASql);
}

void BackdateStay(int AActionId, int AMinutes)
{
    // The offset is in days. For AMinutes 10 it is (600 + 5) / 86400 days before now, so the 5
    // extra seconds keep the whole elapsed minutes at 10.
    const TDateTime inTime = Now() - (AMinutes * 60.0 + 5.0) / 86400.0;
    TDbQuery query(DModule->Connection(), "UPDATE AUTO_ACTION SET IN_TIME = :inTime_ WHERE ID = :id_");
    query.BindDateTime("inTime_", inTime).Bind("id_", AActionId);
    query.Execute();
}

void UseReceiptWorkbook()
{
    TReceiptSettings settings;
    settings.Output = TReceiptOutput::Workbook;
    SaveReceiptSettings(settings);
}

QString Lines(const QString &AText)
{
    // The text is copied first because replace works in place. Only CRLF pairs become LF; a lone
    // CR stays.
    return QString(AText).replace("\r\n", "\n");
}

} // namespace OpsKit
