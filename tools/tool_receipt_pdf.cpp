// Writes a sample receipt, as the desk prints it directly, into a PDF file:
// the picture of the receipt in the documentation is made from it with
// pdftoppm.
//
//   tool_receipt_pdf <file.pdf> [a4]
#include "operations/ReceiptPrint.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tool_receipt_pdf <file.pdf> [a4]\n");
        return 2;
    }
    TReceiptData sample;
    sample.Title = QStringLiteral("Автостоянка «Северная»\r\nадрес: г. Москва, ул. Ленина, 1\r\n"
                                  "тел.: +7 495 000-00-00\r\nemail: sever@example.ru\r\nweb: sever.example.ru");
    sample.Id = 1024;
    sample.PayDate = QStringLiteral("12.12.2026");
    sample.Tarif = QStringLiteral("Сутки");
    sample.Auto = QStringLiteral("А123ВС77");
    sample.Count = 2;
    sample.Summa = 800;
    sample.PrintDate = QStringLiteral("12.12.2026");
    const bool a4 = argc > 2 && QByteArray(argv[2]) == "a4";
    return WriteReceiptPdf(QString::fromLocal8Bit(argv[1]), sample, a4 ? TReceiptPaper::A4 : TReceiptPaper::Roll80)
        ? 0 : 1;
}
