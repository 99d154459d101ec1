#pragma once
// ESC/POS, the command language of receipt printers: a picture as raster
// bands, the cut, and the status bytes a printer answers DLE EOT with.
#include <QByteArray>
#include <QString>

class QImage;

// A band of at most this many rows per GS v 0 command: printers buffer a
// band before printing it, and small buffers take no larger one.
constexpr int EscPosBandRows = 128;

// ESC @ (reset), the picture as GS v 0 bands (a set bit prints a dot, the
// leftmost dot in the high bit), a feed past the cutter, GS V (cut).
QByteArray EscPosReceiptJob(const QImage &AImage);

// DLE EOT n: the offline cause (n = 2) and the roll sensor (n = 4).
QByteArray EscPosStatusRequest(char AKind);
constexpr char EscPosOfflineCause = 2;
constexpr char EscPosRollSensor = 4;

// What the printer answered, as the desk cares about it.
struct TPrinterStatus {
    bool Answered = false;
    bool CoverOpen = false;
    bool PaperOut = false;
    bool PaperNearEnd = false;
};
// Reads the answers to the two requests; a byte that is no status byte (its
// fixed bits wrong) leaves the status unanswered.
TPrinterStatus EscPosStatus(char AOfflineCause, char ARollSensor);
// Why a receipt cannot be printed now, in Russian; empty when it can. A
// paper near its end does not stop printing.
QString PrinterStatusError(const TPrinterStatus &AStatus);
