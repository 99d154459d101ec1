#pragma once
// The receipt of one payment: printed straight from the program or the
// template "ШаблонЧек.xlsx" filled with the payment, its tariff, its vehicle
// and the car park's heading, then shown; the desk's choice decides.
#include <QString>

#include <functional>

#include "data/Records.h"
#include "operations/ReceiptPrint.h"

class QImage;

// <program folder>/Templates/ШаблонЧек.xlsx
QString ReceiptTemplateFileName();
// The car park's name, then one line for each of address, phone, e-mail and
// web site that is set; lines end with "\r\n".
QString ParkingTitle(const TConfigData &AConfig);
// What the receipt of the payment says; the tariff's name, the plate, the
// cashier and the stay the payment is credited to are read afresh.
TReceiptData ReceiptData(const TPayment &APayment);

// How this desk prints a receipt.
// Thermal: to the desk's thermal printer, as ThermalReceiptPrinter reaches it.
enum class TReceiptOutput { Preview = 0, Printer = 1, Workbook = 2, Thermal = 3 };
struct TReceiptSettings {
    TReceiptOutput Output = TReceiptOutput::Preview;
    TReceiptPaper Paper = TReceiptPaper::Roll80;
};
// This desk's own settings: <XDG config folder>/Tollvane/desk.ini.
QString DeskSettingsFile();
// Kept per desk in DeskSettingsFile(). Until the operator
// chooses: the workbook where a spreadsheet program is installed, else the
// print preview; the 80 mm roll.
TReceiptSettings LoadReceiptSettings();
void SaveReceiptSettings(const TReceiptSettings &ASettings);

// The desk's thermal receipt printer as the shell connects it: the width of
// the picture in dots and the sending of one picture, which returns the
// reason in Russian when nothing was printed. Unset: the desk has none.
struct TThermalReceiptPrinter {
    int WidthDots = 576;
    std::function<QString(const QImage &)> Print;
};
extern std::function<TThermalReceiptPrinter()> ThermalReceiptPrinter;

// Fills and shows the receipt workbook; an error of the template (a missing
// one included) or of the engine is raised to the caller. Nothing is stored.
void ShowReceipt(const TPayment &APayment);
// The receipt the desk's way, for a dialog: an error goes to the error box;
// a workbook that no program can open is named and the receipt is offered
// for direct printing. True when the receipt was produced.
bool PrintReceipt(const TPayment &APayment);
