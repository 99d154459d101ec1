/*
 * Builds a payment's receipt data from the payment and from fresh reads of its tariff, vehicle,
 * cashier and credited stay. PrintReceipt loads this desk's settings from its ini file and then
 * either sends the data to a direct output (thermal printer, default printer, print preview) or
 * fills the spreadsheet template through ShowReceipt. When no spreadsheet program can open the
 * written workbook, the operator is offered the print preview instead. The thermal printer is
 * reached only through the ThermalReceiptPrinter hook.
 */
#include "operations/Receipt.h"

#include <QDir>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>

#include "data/TemplatePath.h"
#include "data/UnitData.h"
#include "platform/ErrorBox.h"
#include "platform/MessDlgs.h"
#include "reports/A7Rep.h"

// Empty until set. PrintOnThermalPrinter treats an empty hook as no printer attached and reports
// that instead of printing.
std::function<TThermalReceiptPrinter()> ThermalReceiptPrinter;

QString ReceiptTemplateFileName()
{
    return TemplateFilePath(QStringLiteral("ШаблонЧек.xlsx"));
}

QString ParkingTitle(const TConfigData &AConfig)
{
    QString title = AConfig.ParkingName;
    // Values that are empty add no line, so a car park with only a name gets a one-line title.
    const auto addLine = [&title](const QString &label, const QString &value) {
        if (!value.isEmpty())
            title += "\r\n" + label + value;
    };
    addLine("адрес: ", AConfig.ParkingAddress);
    addLine("тел.: ", AConfig.ParkingPhone);
    addLine("email: ", AConfig.ParkingEmail);
    addLine("web: ", AConfig.ParkingSite);
    return title;
}

namespace {

QString CashierName(int AUserId)
{
    // A manager id of 0 or below leaves the cashier blank without a database read.
    if (AUserId <= 0)
        return QString();
    const TUser user = DModule->GetUserById(AUserId);
    // simplified collapses the blanks left by empty name parts. A user with no name parts at all
    // is shown by login.
    const QString name = (user.LastName + ' ' + user.FirstName + ' ' + user.MiddleName).simplified();
    return name.isEmpty() ? user.Login : name;
}

// The place and the end of the paid time of the newest stay the payment is
// credited to.
void ReadCreditedStay(int APaymentId, TReceiptData &AData)
{
    // The filter selects the stays linked to this payment through AUTO_PAYMENT, and only the first
    // stay returned is used.
    const TVisitList stays = DModule->GetAllAutoVisitList(
        QString(" AND AUTO_ACTION.ID IN (SELECT ID_AUTO_ACTION FROM AUTO_PAYMENT WHERE ID_PAYMENT = %1) ")
            .arg(APaymentId));
    if (stays.isEmpty())
        return;
    const TVisit &stay = stays.first();
    AData.Place = stay.PlaceName;
    // Paid time ends at entry plus the paid minutes as a fraction of a day, so 720 minutes after
    // 08:00 give 20:00 the same day. A stay without an entry time leaves the date empty.
    if (stay.InTime > 0)
        AData.PaidUntil = FormatDateTime("DD.MM.YYYY HH:NN", stay.InTime + stay.MinutesPaied / 1440.0);
}

} // namespace

TReceiptData ReceiptData(const TPayment &APayment)
{
    TReceiptData data;
    data.Title = ParkingTitle(ConfigData);
    // A void prints as the refund of the payment it takes back.
    if (APayment.VoidOf != 0)
        data.Title += "\r\nВозврат по чеку № " + QString::number(APayment.VoidOf);
    data.Id = APayment.Id;
    data.PayDate = FormatDateTime("DD.MM.YYYY", APayment.PayTime);
    data.PayTime = FormatDateTime("HH:NN", APayment.PayTime);
    data.Tarif = APayment.Tarif.Id != 0 ? DModule->GetTarifById(APayment.Tarif.Id).Name : QString();
    data.Auto = APayment.AutoId != 0 ? DModule->GetAutoById(APayment.AutoId).Gosnomer : QString();
    // A payment with no positive Id has no credited stay to read.
    if (APayment.Id > 0)
        ReadCreditedStay(APayment.Id, data);
    data.Count = APayment.Count;
    data.Summa = APayment.Summa;
    data.Method = PayMethodName(APayment.Method);
    data.Cashier = CashierName(APayment.ManagerId);
    data.PrintDate = FormatDateTime("DD.MM.YYYY", Today());
    return data;
}

QString DeskSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tollvane/desk.ini";
}

namespace {

const char *const OutputKey = "receipt/output";
const char *const PaperKey = "receipt/paper";

} // namespace

TReceiptSettings LoadReceiptSettings()
{
    const QSettings desk(DeskSettingsFile(), QSettings::IniFormat);
    TReceiptSettings settings;
    const QVariant output = desk.value(OutputKey);
    if (output.isValid())
        settings.Output = TReceiptOutput(qBound(0, output.toInt(), 3));
    else
        settings.Output = TA7Rep::HasWorkbookProgram() ? TReceiptOutput::Workbook : TReceiptOutput::Preview;
    // Paper defaults to 0 and is clamped to the two values 0 and 1.
    settings.Paper = TReceiptPaper(qBound(0, desk.value(PaperKey, 0).toInt(), 1));
    return settings;
}

void SaveReceiptSettings(const TReceiptSettings &ASettings)
{
    QSettings desk(DeskSettingsFile(), QSettings::IniFormat);
    desk.setValue(OutputKey, int(ASettings.Output));
    desk.setValue(PaperKey, int(ASettings.Paper));
}

void ShowReceipt(const TPayment &APayment)
{
    const TReceiptData data = ReceiptData(APayment);
    TA7Rep report;
    // An error on the way closes the progress window and drops the workbook.
    const TA7RepGuard endRun(report);
    // The order of calls builds the sheet: the template is opened and the Title band pasted before
    // its placeholders are filled, and Show comes last.
    report.OpenTemplate(ReceiptTemplateFileName());
    report.PasteBand("Title");
    report.SetValue("#DATE_PRINT#", data.PrintDate);
    report.SetValue("#ID#", data.Id);
    report.SetValue("#DT#", data.PayDate);
    // Kept as the texts they are, not turned into moments.
    report.SetValueAsText("#TIME#", data.PayTime);
    report.SetValue("#PLACE#", data.Place);
    report.SetValueAsText("#PAID_UNTIL#", data.PaidUntil);
    report.SetValue("#METHOD#", data.Method);
    report.SetValue("#CASHIER#", data.Cashier);
    report.SetValue("#COUNT#", data.Count);
    report.SetValue("#SUMMA#", data.Summa);
    report.SetValue("#TARIF#", data.Tarif);
    report.SetValue("#AUTO#", data.Auto);
    report.SetValue("#TITLE#", data.Title);
    report.Show();
}

namespace {

// The printer's refusal (paper out, cover open, no answer) is shown before
// the receipt is given up, and the operator may try again once it is mended.
void PrintOnThermalPrinter(const TReceiptData &AData)
{
    if (!ThermalReceiptPrinter) {
        ShowError("Чек № " + QString::number(AData.Id) + " не напечатан: термопринтер не подключен.");
        return;
    }
    // The hook is called once, so the same printer and the same rendered picture serve every
    // retry.
    const TThermalReceiptPrinter printer = ThermalReceiptPrinter();
    const QImage receipt = RenderReceiptRaster(AData, printer.WidthDots);
    // Loops until the printer returns an empty error or the operator declines to retry.
    for (;;) {
        const QString error = printer.Print(receipt);
        if (error.isEmpty())
            return;
        if (!AskYesNo("Чек № " + QString::number(AData.Id) + " не напечатан на термопринтере: " + error
                          + "\r\nПовторить печать?",
                      mtWarning))
            return;
    }
}

void PrintDirectly(const TReceiptData &AData, const TReceiptSettings &ASettings)
{
    if (ASettings.Output == TReceiptOutput::Thermal) {
        PrintOnThermalPrinter(AData);
        return;
    }
    if (ASettings.Output == TReceiptOutput::Printer) {
        if (!PrintReceiptOnDefaultPrinter(AData, ASettings.Paper))
            ShowError("Принтер не принял чек № " + QString::number(AData.Id)
                      + ".\r\nПроверьте принтер или напечатайте чек через предпросмотр.");
        return;
    }
    // Preview, and any output not handled above, opens the print preview.
    PreviewReceipt(AData, ASettings.Paper);
}

// The workbook is written, but nothing shows it: the operator learns where it
// is and may print the receipt without a spreadsheet program.
void OfferDirectPrint(const TNoWorkbookProgram &AError, const TReceiptData &AData, TReceiptPaper APaper)
{
    if (AskYesNo(AError.Message() + "\r\nНапечатать чек напрямую, без программы электронных таблиц?", mtWarning))
        PreviewReceipt(AData, APaper);
}

} // namespace

bool PrintReceipt(const TPayment &APayment)
{
    // Errors other than TNoWorkbookProgram leave the lambda and are left to GuardedCall, whose
    // result is returned.
    return GuardedCall([&] {
        const TReceiptSettings settings = LoadReceiptSettings();
        if (settings.Output != TReceiptOutput::Workbook) {
            PrintDirectly(ReceiptData(APayment), settings);
            return;
        }
        try {
            ShowReceipt(APayment);
        } catch (const TNoWorkbookProgram &error) {
            // The receipt data is built again here for the direct print, which reads the tariff,
            // vehicle, cashier and stay once more.
            OfferDirectPrint(error, ReceiptData(APayment), settings.Paper);
        }
    });
}
