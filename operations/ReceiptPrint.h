#pragma once
// The receipt drawn straight onto a printer page, without any spreadsheet
// program: the same content as the receipt workbook, laid out for an 80 mm
// receipt roll or an A4 sheet, with a QR code of number, moment, amount,
// plate and car park.
#include <QString>

class QImage;
class QPrinter;

// What a receipt says, as texts ready to print.
struct TReceiptData {
    QString Title;        // the car park's heading, lines joined by "\r\n"
    int Id = 0;
    QString PayDate;      // "DD.MM.YYYY"
    QString PayTime;      // "HH:MM"
    QString Tarif;
    QString Auto;         // registration number
    QString Place;        // of the stay the payment is credited to; empty: none
    QString PaidUntil;    // "DD.MM.YYYY HH:MM", the end of that stay's paid time; empty: none
    int Count = 0;
    double Summa = 0;
    QString Method;       // "Наличные", "Карта"
    QString Cashier;      // the name of the user who took the payment
    QString PrintDate;    // "DD.MM.YYYY"
};

enum class TReceiptPaper { Roll80 = 0, A4 = 1 };

// The amount as printed: two decimals, Russian decimal comma ("150,50").
QString ReceiptAmountText(double ASumma);
// The car park's name: the first line of the heading.
QString ReceiptParkingName(const TReceiptData &AData);
// The QR code's text in UTF-8, fields separated by ";":
// "N=<number>;DT=<DD.MM.YYYY HH:MM>;SUM=<amount with a point>;GN=<plate>;PARK=<car park>".
QString ReceiptQrText(const TReceiptData &AData);

// Sets the page of the printer for the paper (a roll page is as long as the
// receipt) and draws the receipt on it. False when the printer could not be
// started.
bool RenderReceipt(QPrinter &APrinter, const TReceiptData &AData, TReceiptPaper APaper);
// The receipt for a thermal printer's head of AWidthDots dots (576 for an
// 80 mm roll, 384 for a 58 mm one) at 8 dots a millimetre: one-bit, black
// dots on white, as long as the receipt.
QImage RenderReceiptRaster(const TReceiptData &AData, int AWidthDots);
// Writes the receipt as a one-page PDF file.
bool WriteReceiptPdf(const QString &AFileName, const TReceiptData &AData, TReceiptPaper APaper);
// The print preview: the operator prints from it or saves a PDF.
void PreviewReceipt(const TReceiptData &AData, TReceiptPaper APaper);
// Straight to the desk's default printer; without one, the preview.
// False when the printer refused the page.
bool PrintReceiptOnDefaultPrinter(const TReceiptData &AData, TReceiptPaper APaper);
