/*
 * Builds the bytes sent to an ESC/POS receipt printer: a print job from an image, a real-time
 * status request, and the reading of two status answers into TPrinterStatus and its Russian
 * message.
 */
#include "devices/EscPos.h"

#include <QImage>

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char DLE = 0x10;
constexpr char EOT = 0x04;

// Status bytes have bits 1 and 4 set, bits 0 and 7 clear.
bool IsStatusByte(char AByte)
{
    // Mask 0x93 keeps bits 0, 1, 4 and 7, which must read 0, 1, 1, 0: 0x16 passes, 0x13 fails.
    return (static_cast<unsigned char>(AByte) & 0x93) == 0x12;
}

void AppendLittleEndian16(QByteArray &AOut, int AValue)
{
    AOut += char(AValue & 0xFF);
    AOut += char((AValue >> 8) & 0xFF);
}

QByteArray RasterBand(const QImage &AMono, int AFirstRow, int ARows)
{
    // Eight pixels per byte, rounded up: a 100-pixel width needs 13 bytes.
    const int rowBytes = (AMono.width() + 7) / 8;
    QByteArray band;
    band.reserve(8 + rowBytes * ARows);
    band += GS;
    band += 'v';
    band += '0';
    band += char(0); // normal density
    AppendLittleEndian16(band, rowBytes);
    AppendLittleEndian16(band, ARows);
    // Format_MonoLSB would reverse the bits; Format_Mono is the printer's
    // order already, and its colour table says which index is black.
    const bool blackIsOne = qGray(AMono.color(1)) < qGray(AMono.color(0));
    for (int y = AFirstRow; y < AFirstRow + ARows; ++y) {
        const uchar *line = AMono.constScanLine(y);
        for (int x = 0; x < rowBytes; ++x) {
            uchar bits = blackIsOne ? line[x] : uchar(~line[x]);
            // For width 100, 100 % 8 is 4 and the mask 0xF0 keeps the last byte's four real
            // pixels, so padding bits never print black.
            if (x == rowBytes - 1 && AMono.width() % 8)
                bits &= uchar(0xFF << (8 - AMono.width() % 8));
            band += char(bits);
        }
    }
    return band;
}

} // namespace

QByteArray EscPosReceiptJob(const QImage &AImage)
{
    QImage mono = AImage.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
    // A single-colour result gets white at index 0 and black at 1, which RasterBand reads to
    // choose the bit sense.
    if (mono.colorCount() < 2)
        mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    QByteArray job;
    job += ESC;
    job += '@';
    for (int y = 0; y < mono.height(); y += EscPosBandRows)
        job += RasterBand(mono, y, qMin(EscPosBandRows, mono.height() - y));
    job += ESC;
    job += 'd';
    job += char(4); // feed four lines so the receipt's end passes the cutter
    job += GS;
    job += 'V';
    job += char(1); // partial cut: the receipt stays hanging for the driver
    return job;
}

QByteArray EscPosStatusRequest(char AKind)
{
    QByteArray request;
    request += DLE;
    request += EOT;
    request += AKind;
    return request;
}

TPrinterStatus EscPosStatus(char AOfflineCause, char ARollSensor)
{
    TPrinterStatus status;
    // If either byte does not look like a status byte, Answered stays false and every flag clear.
    if (!IsStatusByte(AOfflineCause) || !IsStatusByte(ARollSensor))
        return status;
    status.Answered = true;
    status.CoverOpen = AOfflineCause & 0x04;
    status.PaperOut = (AOfflineCause & 0x20) || (ARollSensor & 0x60);
    status.PaperNearEnd = ARollSensor & 0x0C;
    return status;
}

QString PrinterStatusError(const TPrinterStatus &AStatus)
{
    if (!AStatus.Answered)
        return QStringLiteral("Принтер чеков не отвечает.");
    if (AStatus.CoverOpen)
        return QStringLiteral("Открыта крышка принтера чеков. Закройте её и повторите печать.");
    if (AStatus.PaperOut)
        return QStringLiteral("В принтере чеков закончилась бумага. Вставьте новый рулон и повторите печать.");
    // Paper near its end alone yields no error.
    return QString();
}
