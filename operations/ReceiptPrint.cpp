/*
 * Draws one receipt from TReceiptData either on a QPrinter page (printer, PDF or preview) or as a
 * black-and-white picture for a thermal head. LayOut fills a TReceiptLayout with positioned items
 * measured on the target device, Paint draws those items, and DrawQr turns the QR item into filled
 * rectangles. For a printer, PreparePage lays out first and then sizes the page from the layout's
 * bottom. For the raster, a one-pixel-tall image measures the layout before the final image is
 * painted.
 */
#include "operations/ReceiptPrint.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QtMath>

#include <qrencode.h>

#include <memory>

namespace {

// Where the receipt goes on the page, in millimetres, and how large it is.
constexpr qreal RasterDotsPerMm = 8;

// All sizes are in millimetres except FontPoints, and QrSide is the side of the square QR area
// with its quiet zone.
struct TPaperMargins {
    qreal Left;
    qreal Top;
    qreal Width;      // of the printed column
    qreal FontPoints;
    qreal QrSide;
};

TPaperMargins MarginsOf(TReceiptPaper APaper)
{
    // A roll printer prints 72 of its 80 mm; on A4 the receipt keeps the
    // proportions of a paper receipt in the top left corner of the sheet.
    return APaper == TReceiptPaper::Roll80 ? TPaperMargins{4, 4, 72, 9, 28} : TPaperMargins{20, 20, 100, 11, 35};
}

// A thermal head prints the whole width it has, with a small margin; the
// narrow head gets smaller type and code.
TPaperMargins RasterMarginsOf(int AWidthDots)
{
    // Example: a 576-dot head gives 576 / 8 = 72 mm, with 70 mm used and 1 mm left on each side. A
    // 384-dot head gives 46 mm with 7-point type.
    const qreal width = AWidthDots / RasterDotsPerMm;
    return AWidthDots >= 576 ? TPaperMargins{1, 2, width - 2, 9, 28} : TPaperMargins{1, 2, width - 2, 7, 24};
}

constexpr qreal RollWidth = 80;
constexpr int QrQuietModules = 4;

struct TItem {
    QRectF Rect;
    QString Text;
    QFont Font;
    int Flags = 0;
    bool Qr = false;
};

// Lays the receipt out from top to bottom in device pixels, so that the
// same items serve both to measure a roll page and to paint it.
class TReceiptLayout {
public:
    // FMm is device pixels per millimetre, taken from the vertical logical DPI, and it converts
    // every millimetre value. The items are therefore valid only on a device of the same
    // resolution.
    TReceiptLayout(const QPaintDevice &ADevice, const TPaperMargins &AMargins)
        : FDevice(ADevice), FMm(ADevice.logicalDpiY() / 25.4), FLeft(AMargins.Left * FMm),
          FWidth(AMargins.Width * FMm), FY(AMargins.Top * FMm), FPoints(AMargins.FontPoints)
    {
    }

    void Centered(const QString &AText, bool ABold, qreal AScale)
    {
        Place(QRectF(FLeft, FY, FWidth, 0), AText, Font(ABold, AScale), Qt::AlignHCenter);
        // FY moves to the bottom of the item just placed, so the next item starts right below it.
        FY = Items.last().Rect.bottom();
    }

    // The label on the left, the value on the right of the same line.
    void Row(const QString &ALabel, const QString &AValue, bool ABold = false)
    {
        // The label gets 55% of the column and the value gets the rest. The row is as tall as the
        // taller of the two wrapped texts.
        const qreal labelWidth = FWidth * 0.55;
        Place(QRectF(FLeft, FY, labelWidth, 0), ALabel, Font(false, 1), Qt::AlignLeft);
        const qreal labelBottom = Items.last().Rect.bottom();
        Place(QRectF(FLeft + labelWidth, FY, FWidth - labelWidth, 0), AValue, Font(ABold, 1), Qt::AlignRight);
        FY = qMax(labelBottom, Items.last().Rect.bottom());
    }

    void Gap(qreal AMm) { FY += AMm * FMm; }

    void Qr(const QString &AText, qreal ASideMm)
    {
        const qreal side = ASideMm * FMm;
        TItem item;
        item.Rect = QRectF(FLeft + (FWidth - side) / 2, FY, side, side);
        item.Text = AText;
        item.Qr = true;
        Items << item;
        FY += side;
    }

    qreal BottomMm() const { return FY / FMm; }

    QList<TItem> Items;

private:
    QFont Font(bool ABold, qreal AScale) const
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(FPoints * AScale);
        font.setBold(ABold);
        return font;
    }

    void Place(QRectF ARect, const QString &AText, const QFont &AFont, int AAlign)
    {
        const int flags = AAlign | Qt::AlignTop | Qt::TextWordWrap;
        const QFontMetricsF metrics(AFont, &FDevice);
        // The height is measured in a box of the given width and practically unlimited height, so
        // longer text wraps and the rectangle grows. An empty text is measured as a blank, so an
        // empty value still takes one line.
        ARect.setHeight(metrics.boundingRect(QRectF(ARect.topLeft(), QSizeF(ARect.width(), 1e6)), flags,
                                             AText.isEmpty() ? QStringLiteral(" ") : AText)
                            .height());
        Items << TItem{ARect, AText, AFont, flags, false};
    }

    const QPaintDevice &FDevice;
    const qreal FMm;
    const qreal FLeft;
    const qreal FWidth;
    qreal FY;
    const qreal FPoints;
};

TReceiptLayout LayOut(const QPaintDevice &ADevice, const TReceiptData &AData, const TPaperMargins &AMargins)
{
    TReceiptLayout layout(ADevice, AMargins);
    // The title's first line is the car park's name, set in bold and larger. The remaining lines
    // go into one smaller centred item, joined with plain line breaks.
    QStringList title = AData.Title.split(QStringLiteral("\r\n"));
    layout.Centered(title.takeFirst(), true, 1.15);
    if (!title.isEmpty())
        layout.Centered(title.join('\n'), false, 0.9);
    layout.Gap(4);
    layout.Centered(QStringLiteral("ЧЕК № ") + QString::number(AData.Id), true, 1.3);
    layout.Gap(3);
    layout.Row(QStringLiteral("Дата оплаты:"), AData.PayDate);
    layout.Row(QStringLiteral("Время оплаты:"), AData.PayTime);
    layout.Row(QStringLiteral("Тариф:"), AData.Tarif);
    layout.Row(QStringLiteral("Госномер ТС:"), AData.Auto, true);
    // The place and paid-until rows appear only when the credited stay supplied them.
    if (!AData.Place.isEmpty())
        layout.Row(QStringLiteral("Место:"), AData.Place);
    if (!AData.PaidUntil.isEmpty())
        layout.Row(QStringLiteral("Оплачено до:"), AData.PaidUntil);
    layout.Row(QStringLiteral("Количество периодов:"), QString::number(AData.Count));
    layout.Row(QStringLiteral("Способ оплаты:"), AData.Method);
    layout.Row(QStringLiteral("Сумма, руб.:"), ReceiptAmountText(AData.Summa), true);
    layout.Gap(3);
    layout.Qr(ReceiptQrText(AData), AMargins.QrSide);
    layout.Gap(3);
    layout.Row(QStringLiteral("Дата печати:"), AData.PrintDate);
    layout.Gap(4);
    layout.Centered(QStringLiteral("Кассир: ") + AData.Cashier, false, 1);
    layout.Gap(2);
    layout.Centered(QStringLiteral("______________________"), false, 1);
    return layout;
}

// The dark modules as one path: adjacent modules leave no seam between them
// when a reader's rasterizer draws the page.
void DrawQr(QPainter &APainter, const QRectF &ARect, const QString &AText)
{
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(AText.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return;
    const int width = code->width;
    // Example: a 25-module code in a 28 mm area has 25 + 8 = 33 modules across, each 28/33 mm
    // wide, and the code starts 4 modules in from the top left.
    const qreal module = ARect.width() / (width + 2 * QrQuietModules);
    const QPointF origin = ARect.topLeft() + QPointF(module, module) * QrQuietModules;
    QPainterPath dark;
    dark.setFillRule(Qt::WindingFill);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width;) {
            // Bit 0 of each module byte marks a dark module. A run of dark modules in a row
            // becomes one rectangle.
            if (!(code->data[y * width + x] & 1)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && (code->data[y * width + x] & 1))
                ++x;
            dark.addRect(QRectF(origin.x() + start * module, origin.y() + y * module, (x - start) * module, module));
        }
    }
    APainter.fillRect(ARect, Qt::white);
    APainter.fillPath(dark, Qt::black);
}

void Paint(QPainter &APainter, const QList<TItem> &AItems)
{
    APainter.setPen(Qt::black);
    for (const TItem &item : AItems) {
        if (item.Qr) {
            DrawQr(APainter, item.Rect, item.Text);
            continue;
        }
        APainter.setFont(item.Font);
        APainter.drawText(item.Rect, item.Flags, item.Text);
    }
}

QPageSize PageSizeFor(TReceiptPaper APaper, qreal AContentBottomMm, const TPaperMargins &AMargins)
{
    if (APaper == TReceiptPaper::A4)
        return QPageSize(QPageSize::A4);
    // A roll page is 80 mm wide and as tall as the content plus the top margin again, so the
    // bottom margin equals the top.
    return QPageSize(QSizeF(RollWidth, AContentBottomMm + AMargins.Top), QPageSize::Millimeter,
                     QStringLiteral("Чековая лента 80 мм"), QPageSize::ExactMatch);
}

// The page fits the paper; the receipt's own margins are drawn in, so the
// printer's margins are not added to them.
QList<TItem> PreparePage(QPrinter &APrinter, const TReceiptData &AData, TReceiptPaper APaper)
{
    const TPaperMargins margins = MarginsOf(APaper);
    // The layout is measured on this printer before the page size is set, because the roll page's
    // height comes from the layout's bottom.
    TReceiptLayout layout = LayOut(APrinter, AData, margins);
    APrinter.setFullPage(true);
    APrinter.setPageOrientation(QPageLayout::Portrait);
    APrinter.setPageSize(PageSizeFor(APaper, layout.BottomMm(), margins));
    APrinter.setPageMargins(QMarginsF(), QPageLayout::Millimeter);
    APrinter.setDocName(QStringLiteral("Чек № ") + QString::number(AData.Id));
    return layout.Items;
}

} // namespace

QString ReceiptAmountText(double ASumma)
{
    QLocale russian(QLocale::Russian, QLocale::Russia);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    // Two decimals, no grouping and the Russian decimal comma: 1500 gives 1500,00.
    return russian.toString(ASumma, 'f', 2);
}

QString ReceiptParkingName(const TReceiptData &AData)
{
    // Section 0 is the text before the first "\r\n", so a one-line title is returned whole.
    return AData.Title.section(QStringLiteral("\r\n"), 0, 0);
}

QString ReceiptQrText(const TReceiptData &AData)
{
    // The amount uses QString::number, so its decimal point is a dot (240.00), while the printed
    // amount has a comma. trimmed drops the blank when the date or the time is empty.
    return QStringLiteral("N=%1;DT=%2;SUM=%3;GN=%4;PARK=%5")
        .arg(QString::number(AData.Id), (AData.PayDate + ' ' + AData.PayTime).trimmed(),
             QString::number(AData.Summa, 'f', 2), AData.Auto, ReceiptParkingName(AData));
}

bool RenderReceipt(QPrinter &APrinter, const TReceiptData &AData, TReceiptPaper APaper)
{
    const QList<TItem> items = PreparePage(APrinter, AData, APaper);
    QPainter painter;
    // A printer that cannot begin painting gives false. Otherwise the result of end tells whether
    // the page was finished.
    if (!painter.begin(&APrinter))
        return false;
    Paint(painter, items);
    return painter.end();
}

QImage RenderReceiptRaster(const TReceiptData &AData, int AWidthDots)
{
    const TPaperMargins margins = RasterMarginsOf(AWidthDots);
    const int dotsPerMetre = qRound(RasterDotsPerMm * 1000);
    // This image is only for measuring: it is one pixel tall but has the final image's dots per
    // metre, so the layout's sizes match.
    QImage measure(AWidthDots, 1, QImage::Format_RGB32);
    measure.setDotsPerMeterX(dotsPerMetre);
    measure.setDotsPerMeterY(dotsPerMetre);
    const TReceiptLayout layout = LayOut(measure, AData, margins);
    // Height in dots is (content bottom + top margin) × 8, rounded up, which leaves a bottom
    // margin equal to the top.
    QImage image(AWidthDots, qCeil((layout.BottomMm() + margins.Top) * RasterDotsPerMm), QImage::Format_RGB32);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    Paint(painter, layout.Items);
    painter.end();
    // A threshold, not a dither: the head prints dots, and a dithered edge
    // blurs the QR code's modules.
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
}

bool WriteReceiptPdf(const QString &AFileName, const TReceiptData &AData, TReceiptPaper APaper)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(AFileName);
    return RenderReceipt(printer, AData, APaper);
}

void PreviewReceipt(const TReceiptData &AData, TReceiptPaper APaper)
{
    QPrinter printer(QPrinter::HighResolution);
    // The page is prepared before the dialog so that the dialog opens on the receipt's page size.
    // Each paint request prepares the page and renders it again.
    PreparePage(printer, AData, APaper);
    QPrintPreviewDialog preview(&printer);
    preview.setObjectName(QStringLiteral("ReceiptPreview"));
    preview.setWindowTitle(QStringLiteral("Чек № ") + QString::number(AData.Id));
    // The lambda captures the data by reference, which stays valid because exec blocks until the
    // dialog closes.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter *APrinter) { RenderReceipt(*APrinter, AData, APaper); });
    preview.exec();
}

bool PrintReceiptOnDefaultPrinter(const TReceiptData &AData, TReceiptPaper APaper)
{
    const QPrinterInfo desk = QPrinterInfo::defaultPrinter();
    // Without a default printer the receipt goes to the preview, and this counts as success.
    if (desk.isNull()) {
        PreviewReceipt(AData, APaper);
        return true;
    }
    QPrinter printer(desk, QPrinter::HighResolution);
    return RenderReceipt(printer, AData, APaper);
}
