#pragma once
// A thermal receipt printer spoken to in ESC/POS: over the network (raw TCP,
// port 9100 unless named) or through a device file such as /dev/usb/lp0.
#include <QString>

#include "devices/EscPos.h"

class QImage;

struct TThermalPrinterSettings {
    // "host", "host:port", or a device file's path (it begins with "/").
    QString Address;
    int WidthDots = 576;        // 576 for an 80 mm roll, 384 for 58 mm
    bool CheckStatus = true;    // off for a printer that cannot answer
    int TimeoutMs = 3000;       // for connecting, each answer and the job
};

class TThermalPrinter {
public:
    explicit TThermalPrinter(const TThermalPrinterSettings &ASettings);

    // Asks the printer over a fresh connection; unanswered when it is
    // unreachable or silent within the timeout.
    TPrinterStatus ReadStatus() const;
    // Checks the status (unless turned off), then sends the picture and the
    // cut. The reason in Russian when nothing was printed, else empty.
    QString Print(const QImage &AReceipt) const;

private:
    TThermalPrinterSettings FSettings;
};
