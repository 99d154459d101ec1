// Draws the 24x24 command icons into shell/icons/ and writes shell/icons.qrc.
// Run after changing a drawing:  tool_make_icons [source folder]
// One drawing style for all: a dark outline of 1.5 units, a flat fill in the
// colour of the command's group, and a small badge (plus, arrow, sign) where
// a command acts on an object.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <functional>
#include <map>

namespace {

// Outline is the only pen colour Style gives; the other colours are flat fills, one per group of
// commands, plus Sheet for paper and glass, Window for frames, drawers and title bars, and Go and
// Stop for the badges, arrows and crosses that add or remove.
const QColor Outline(0x2b, 0x3a, 0x4a);
const QColor Vehicle(0x3d, 0x7e, 0xd6);
const QColor Money(0x3f, 0xa3, 0x4d);
const QColor Place(0xf0, 0x9a, 0x22);
const QColor Tariff(0x8e, 0x5b, 0xc8);
const QColor Person(0x2a, 0xa1, 0x98);
const QColor Report(0xb0, 0x7a, 0x4a);
const QColor Sheet(0xfb, 0xfb, 0xf7);
const QColor Window(0x9a, 0xb0, 0xc8);
const QColor Go(0x2e, 0xa0, 0x43);
const QColor Stop(0xd9, 0x3a, 0x32);

// Widths are in the 24-unit drawing space. Because Draw scales by 4, an outline of 1.5 is 6 pixels
// on the 96-pixel canvas and about 1.5 pixels in the final icon. Every shape drawn after this call
// takes this pen and brush until the next Style or setPen.
void Style(QPainter &p, const QColor &fill, qreal width = 1.5)
{
    p.setPen(QPen(Outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
}

// The body spans x 1..20 and y 4.5..12, and the wheels reach down to y 14.7. save and restore keep
// the caller's translate and scale from leaking out. For example, Car(p, 0, 6, 0.8) covers x
// 0.8..16 and y about 9.6..17.8.
void Car(QPainter &p, qreal x, qreal y, qreal s = 1)
{
    p.save();
    p.translate(x, y);
    p.scale(s, s);
    QPainterPath body;
    body.moveTo(1, 12);
    body.lineTo(1, 9);
    body.lineTo(4, 8.5);
    body.lineTo(7, 4.5);
    body.lineTo(14, 4.5);
    body.lineTo(17.5, 8.5);
    body.lineTo(20, 9);
    body.lineTo(20, 12);
    body.closeSubpath();
    Style(p, Vehicle);
    p.drawPath(body);
    // Body-window panes get a thinner 1-unit outline so they read as detail on the body.
    Style(p, Sheet, 1);
    p.drawRect(QRectF(8, 6, 2.8, 2.5));
    p.drawRect(QRectF(11.8, 6, 2.8, 2.5));
    // The wheels are filled with the outline colour itself, so they come out as solid dark discs.
    Style(p, Outline);
    p.drawEllipse(QPointF(5.5, 12.5), 2.2, 2.2);
    p.drawEllipse(QPointF(15.5, 12.5), 2.2, 2.2);
    p.restore();
}

// The first rule sits 4 units below the top, the others 3.5 apart, each inset 3 from both sides.
// The rect must be tall enough: with 4 lines in QRectF(3, 2, 14, 19) the last rule falls at y
// 16.5, inside the bottom edge at 21.
void SheetWithLines(QPainter &p, const QRectF &r, int lines = 3)
{
    Style(p, Sheet);
    p.drawRoundedRect(r, 1.5, 1.5);
    // The rules are plain strokes; the brush left by Style has no effect on lines.
    p.setPen(QPen(Outline, 1.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < lines; ++i) {
        const qreal y = r.top() + 4 + i * 3.5;
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
    }
}

// The default centre puts the green disc, radius 5, in the bottom-right corner at 13..23 on both
// axes, over whatever was drawn first. The white strokes reach 2.6 from the centre.
void Plus(QPainter &p, qreal cx = 18, qreal cy = 18)
{
    Style(p, Go, 1.2);
    p.drawEllipse(QPointF(cx, cy), 5, 5);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx - 2.6, cy), QPointF(cx + 2.6, cy));
    p.drawLine(QPointF(cx, cy - 2.6), QPointF(cx, cy + 2.6));
}

// back runs from the tip toward the start, cut to 4.5 units, so back.p2() is the base of the head.
// (-dy, dx) is perpendicular to it, and times 0.8 gives a half-width of 3.6. For (2,4) to (11,4)
// the base is (6.5,4) and the corners are (6.5,0.4) and (6.5,7.6).
void Arrow(QPainter &p, QPointF from, QPointF to, const QColor &color)
{
    const QLineF line(from, to);
    QLineF back = QLineF(to, from);
    back.setLength(4.5);
    QPainterPath head;
    head.moveTo(to);
    head.lineTo(back.p2() + QPointF(-back.dy(), back.dx()) * 0.8);
    head.lineTo(back.p2() - QPointF(-back.dy(), back.dx()) * 0.8);
    head.closeSubpath();
    // The shaft is a line and has no fill, so it is stroked twice: 4.2 in Outline, then 2.4 in
    // colour, leaving a 0.9 dark edge on each side. It stops at the head's base, and its round cap
    // is hidden under the head drawn afterwards.
    p.setPen(QPen(Outline, 4.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(line.p1(), back.p2());
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(line.p1(), back.p2());
    Style(p, color, 1.2);
    p.drawPath(head);
}

// The pixel size is 75% of the badge height, truncated, in drawing units. A 10-unit badge gets 7
// and a 15-unit one gets 11; Draw's scale then enlarges both.
void TextBadge(QPainter &p, const QRectF &r, const QColor &fill, const QString &text, bool round = true)
{
    Style(p, fill, 1.2);
    if (round)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, 1.5, 1.5);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(int(r.height() * 0.75));
    p.setFont(font);
    // White replaces the Outline pen so only the text turns white; the badge's own edge was
    // already drawn.
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
}

// The place sign is the square-cornered badge; Coin below uses the round one.
void PlaceSign(QPainter &p, const QRectF &r)
{
    TextBadge(p, r, Place, QStringLiteral("P"), false);
}

void Coin(QPainter &p, const QRectF &r)
{
    TextBadge(p, r, Money, QStringLiteral("₽"));
}

// A pentagon tag spanning 3..20 on both axes, with its string hole near the square corner at the
// upper right.
void Tag(QPainter &p)
{
    QPainterPath tag;
    tag.moveTo(3, 11);
    tag.lineTo(11, 3);
    tag.lineTo(20, 3);
    tag.lineTo(20, 12);
    tag.lineTo(12, 20);
    tag.closeSubpath();
    Style(p, Tariff);
    p.drawPath(tag);
    Style(p, Sheet, 1.2);
    p.drawEllipse(QPointF(16, 7), 1.6, 1.6);
}

// Only a translate, no scale; callers that shrink the figure wrap it in their own save, scale and
// restore, as ActionActionLog does.
void User(QPainter &p, qreal x = 0, qreal y = 0, const QColor &fill = Person)
{
    p.save();
    p.translate(x, y);
    Style(p, fill);
    QPainterPath shoulders;
    shoulders.moveTo(3, 21);
    shoulders.cubicTo(3, 14, 17, 14, 17, 21);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.drawEllipse(QPointF(10, 8), 4, 4);
    p.restore();
}

void Gear(QPainter &p)
{
    QPainterPath gear;
    const QPointF c(12, 12);
    // There are 16 steps of π/8 around (12,12). Even steps use radius 10 (tooth tops) and odd
    // steps 7.5 (gaps). Each step adds a second point 0.6 of a step further on at the same radius,
    // so every tooth and gap gets a flat top. Step 0 opens the path and the rest join it.
    for (int i = 0; i < 16; ++i) {
        const qreal r = (i % 2 == 0) ? 10 : 7.5;
        const qreal a = i * M_PI / 8;
        const QPointF pt = c + QPointF(std::cos(a) * r, std::sin(a) * r);
        const QPointF pt2 = c + QPointF(std::cos(a + M_PI / 8 * 0.6) * r, std::sin(a + M_PI / 8 * 0.6) * r);
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
        gear.lineTo(pt2);
    }
    gear.closeSubpath();
    // darker(115) divides the brightness by 1.15, so the gear stands apart from window frames
    // drawn in plain Window.
    Style(p, Window.darker(115));
    p.drawPath(gear);
    Style(p, Sheet);
    p.drawEllipse(c, 3, 3);
}

// A blank sheet with three bars of heights 6, 10 and 8, all standing on y 18.
void ReportSheet(QPainter &p)
{
    Style(p, Sheet);
    p.drawRoundedRect(QRectF(3, 2, 14, 19), 1.5, 1.5);
    Style(p, Report, 1);
    p.drawRect(QRectF(5.5, 12, 2.5, 6));
    p.drawRect(QRectF(9, 8, 2.5, 10));
    p.drawRect(QRectF(12.5, 10, 2.5, 8));
}

void Win(QPainter &p, const QRectF &r)
{
    Style(p, Sheet, 1.2);
    p.drawRect(r);
    Style(p, Window, 1.2);
    // The title bar is 3 units high, or a third of the window when that is less. The 5-unit
    // windows in WindowArrange1 get a bar of about 1.67.
    p.drawRect(QRectF(r.left(), r.top(), r.width(), std::min<qreal>(3, r.height() / 3)));
}

void Cross(QPainter &p, QPointF c, qreal r, const QColor &color = Stop)
{
    // This uses the same two-pass stroke as the arrow shaft, so the cross has a dark edge on both
    // sides.
    p.setPen(QPen(Outline, 4.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
}

void Magnifier(QPainter &p, QPointF c, qreal r)
{
    // The grip starts 0.72·r along each axis, just inside the rim (r/√2 ≈ 0.707·r), and runs 0.8·r
    // further. It is drawn before the lens so the lens covers its inner end.
    const QPointF grip = c + QPointF(r * 0.72, r * 0.72);
    p.setPen(QPen(Outline, 4.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(grip, grip + QPointF(r * 0.8, r * 0.8));
    Style(p, Sheet.darker(104), 1.8);
    p.drawEllipse(c, r, r);
}

// A cash drawer with a coin going in (down) or out (up).
void CashMove(QPainter &p, bool in)
{
    // The drawer sits at the bottom and the coin at the top left. The arrow at x 17 points down
    // into the drawer in green, or up out of it in red.
    Style(p, Window);
    p.drawRoundedRect(QRectF(2, 14, 20, 8), 1.5, 1.5);
    Style(p, Outline, 1);
    p.drawLine(QPointF(8, 17), QPointF(16, 17));
    Coin(p, QRectF(1, 1, 11, 11));
    if (in)
        Arrow(p, {17, 2}, {17, 13}, Go);
    else
        Arrow(p, {17, 13}, {17, 2}, Stop);
}

// A barrier: its post and the striped arm raised.
void Barrier(QPainter &p)
{
    Style(p, Window.darker(130));
    p.drawRect(QRectF(3, 13, 5, 9));
    p.save();
    // The arm is drawn in a frame whose origin is the top centre of the post, (5.5,14).
    // rotate(-50) raises it up to the right. restore brings back the unrotated frame and the
    // post's pen and brush.
    p.translate(5.5, 14);
    p.rotate(-50);
    Style(p, Sheet, 1.2);
    p.drawRect(QRectF(0, -2, 18, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(Stop);
    // The stripes start at x 3, 9 and 15 and are 3 wide, so all of them lie inside the arm's
    // 18-unit length. NoPen keeps them as flat red blocks.
    for (qreal x = 3; x < 17; x += 6)
        p.drawRect(QRectF(x, -1.4, 3, 2.8));
    p.restore();
}

using TDrawing = std::function<void(QPainter &)>;

// The map is built once, on the first call. Keys are file names without ".png". std::map keeps
// them sorted, so the PNG files and the qrc entries come out in key order. Each drawing works in
// the same 24-unit square.
const std::map<QString, TDrawing> &Drawings()
{
    static const std::map<QString, TDrawing> drawings = {
        {"ActionAutoIn", [](QPainter &p) { Car(p, 0, 6, 0.8); PlaceSign(p, QRectF(15, 2, 8, 8)); Arrow(p, {2, 4}, {11, 4}, Go); }},
        {"ActionAutoOut", [](QPainter &p) { Car(p, 6, 6, 0.8); PlaceSign(p, QRectF(1, 2, 8, 8)); Arrow(p, {12, 4}, {22, 4}, Stop); }},
        {"ActionPaymentNew", [](QPainter &p) { Coin(p, QRectF(2, 2, 15, 15)); Plus(p); }},
        {"ActionPaymentsList", [](QPainter &p) { SheetWithLines(p, QRectF(3, 2, 14, 19), 4); Coin(p, QRectF(12, 12, 10, 10)); }},
        {"ActionAutoList", [](QPainter &p) { SheetWithLines(p, QRectF(3, 1, 15, 14), 3); Car(p, 3, 9, 0.9); }},
        {"ActionAutoNew", [](QPainter &p) { Car(p, 0, 3, 1); Plus(p); }},
        {"ActionPlacesList", [](QPainter &p) { SheetWithLines(p, QRectF(3, 2, 14, 19), 4); PlaceSign(p, QRectF(12, 12, 10, 10)); }},
        {"ActionPlaceNew", [](QPainter &p) { PlaceSign(p, QRectF(2, 2, 15, 15)); Plus(p); }},
        {"ActionServicesList", [](QPainter &p) { SheetWithLines(p, QRectF(3, 2, 14, 19), 4); p.save(); p.translate(11, 11); p.scale(0.55, 0.55); Tag(p); p.restore(); }},
        {"ActionServiceNew", [](QPainter &p) { p.save(); p.scale(0.85, 0.85); Tag(p); p.restore(); Plus(p); }},
        {"ActionUserList", [](QPainter &p) { User(p, 6, -1, Person.lighter(130)); User(p, 0, 2); }},
        {"ActionUserNew", [](QPainter &p) { User(p, 0, 0); Plus(p); }},
        {"ActionOptions", [](QPainter &p) { Gear(p); }},
        {"ActionAutoFind", [](QPainter &p) { Car(p, 0, 1, 0.8); Magnifier(p, {13, 13}, 5); }},
        {"ActionAutoDuplicates", [](QPainter &p) {
             Car(p, 0, 0, 0.75); Car(p, 5, 7, 0.75);
             Style(p, Sheet, 1); p.drawRoundedRect(QRectF(14, 16, 9, 7), 1.5, 1.5);
             p.setPen(QPen(Outline, 1.4)); p.drawLine(QPointF(16, 18.5), QPointF(21, 18.5));
             p.drawLine(QPointF(16, 20.8), QPointF(21, 20.8)); }},
        {"ActionPlaceRun", [](QPainter &p) {
             // Three place signs, each stepped 5 right and 3 down, at (1,2), (6,5) and (11,8);
             // each later sign overlaps the one before it.
             for (int i = 0; i < 3; ++i) PlaceSign(p, QRectF(1 + i * 5, 2 + i * 3, 9, 9));
             Plus(p); }},
        {"ActionGateOpen", [](QPainter &p) { Barrier(p); }},
        {"ActionPlaceBoard", [](QPainter &p) {
             for (int i = 0; i < 6; ++i) {
                 // Six tiles in two rows of three: i % 3 gives the column and i / 3 the row. Tiles
                 // 1 and 5 take the Place colour, the rest Go. Tile 5 lands at column 2, row 1,
                 // which is x 16, y 13.
                 Style(p, i == 1 || i == 5 ? Place : Go, 1.2);
                 p.drawRect(QRectF(2 + (i % 3) * 7, 4 + (i / 3) * 9, 6, 7));
             } }},
        {"ActionCashIn", [](QPainter &p) { CashMove(p, true); }},
        {"ActionCashOut", [](QPainter &p) { CashMove(p, false); }},
        {"ActionActionLog", [](QPainter &p) {
             SheetWithLines(p, QRectF(3, 2, 14, 19), 4);
             p.save(); p.translate(11, 11); p.scale(0.55, 0.55); User(p, 0, 0); p.restore(); }},
        {"ActionReceiptOptions", [](QPainter &p) {
             Style(p, Sheet); p.drawRect(QRectF(4, 2, 10, 7));
             Style(p, Window); p.drawRoundedRect(QRectF(1, 8, 16, 8), 2, 2);
             SheetWithLines(p, QRectF(4, 13, 10, 8), 1);
             p.save(); p.translate(12, 12); p.scale(0.5, 0.5); Gear(p); p.restore(); }},
        {"ActionReportAuto", [](QPainter &p) { ReportSheet(p); p.save(); p.translate(9, 13); p.scale(0.65, 0.65); Car(p, 0, 0); p.restore(); }},
        {"ActionReportSumma", [](QPainter &p) { ReportSheet(p); Coin(p, QRectF(12, 12, 10, 10)); }},
        {"ActionReportService", [](QPainter &p) { ReportSheet(p); PlaceSign(p, QRectF(12, 12, 10, 10)); }},
        {"ActionReportGate", [](QPainter &p) { ReportSheet(p); p.save(); p.translate(9, 9); p.scale(0.6, 0.6); Barrier(p); p.restore(); }},
        {"ActionReportShift", [](QPainter &p) { ReportSheet(p); p.save(); p.translate(11, 11); p.scale(0.55, 0.55); User(p, 0, 0, Money); p.restore(); }},
        {"ActionDashboard", [](QPainter &p) {
             Style(p, Sheet);
             p.drawRect(QRectF(2, 3, 20, 18));
             Style(p, Money);
             p.drawRect(QRectF(5, 12, 3, 6));
             p.drawRect(QRectF(10.5, 8, 3, 10));
             p.drawRect(QRectF(16, 5, 3, 13));
         }},
        {"ActionShiftOpen", [](QPainter &p) { Coin(p, QRectF(2, 6, 14, 14)); Arrow(p, {14, 4}, {22, 4}, Go); }},
        {"ActionShiftClose", [](QPainter &p) { Coin(p, QRectF(2, 6, 14, 14)); Arrow(p, {22, 4}, {14, 4}, Stop); }},
        {"ActionAbout", [](QPainter &p) { TextBadge(p, QRectF(2, 2, 20, 20), Vehicle, QStringLiteral("i")); }},
        {"ActionUserLogin", [](QPainter &p) {
             // A key: the ring at (7,12), then a shaft and two teeth stroked twice like the arrow
             // shaft, and a Sheet-coloured hole at (6,12).
             Style(p, Place); p.drawEllipse(QPointF(7, 12), 5, 5);
             p.setPen(QPen(Outline, 4.2, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(12, 12), QPointF(21, 12));
             p.drawLine(QPointF(18, 12), QPointF(18, 16)); p.drawLine(QPointF(21, 12), QPointF(21, 15));
             p.setPen(QPen(Place, 2.2, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(12, 12), QPointF(21, 12));
             p.drawLine(QPointF(18, 12), QPointF(18, 16)); p.drawLine(QPointF(21, 12), QPointF(21, 15));
             Style(p, Sheet, 1); p.drawEllipse(QPointF(6, 12), 1.6, 1.6); }},
        {"ActionChangeUser", [](QPainter &p) { User(p, -2, 2); Arrow(p, {13, 5}, {22, 5}, Go); Arrow(p, {22, 11}, {13, 11}, Vehicle); }},
        {"ActionFileExit", [](QPainter &p) {
             Style(p, Report); p.drawRect(QRectF(3, 2, 11, 20));
             Style(p, Outline); p.drawEllipse(QPointF(11, 12), 0.8, 0.8);
             Arrow(p, {11, 12}, {22, 12}, Stop); }},
        {"EditCopy1", [](QPainter &p) { SheetWithLines(p, QRectF(3, 2, 12, 15), 2); SheetWithLines(p, QRectF(9, 7, 12, 15), 3); }},
        {"EditCut1", [](QPainter &p) {
             p.setPen(QPen(Outline, 1.8, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(7, 3), QPointF(15, 15)); p.drawLine(QPointF(17, 3), QPointF(9, 15));
             Style(p, Stop); p.drawEllipse(QPointF(7, 18), 3.2, 3.2); p.drawEllipse(QPointF(17, 18), 3.2, 3.2); }},
        {"EditPaste1", [](QPainter &p) {
             Style(p, Report); p.drawRoundedRect(QRectF(3, 3, 14, 18), 1.5, 1.5);
             Style(p, Window); p.drawRoundedRect(QRectF(7, 1.5, 6, 4), 1, 1);
             SheetWithLines(p, QRectF(10, 9, 11, 13), 3); }},
        {"EditDelete1", [](QPainter &p) { Cross(p, {12, 12}, 7); }},
        {"EditUndo1", [](QPainter &p) {
             QPainterPath arc; arc.moveTo(7, 9); arc.cubicTo(14, 4, 22, 9, 19, 17); arc.lineTo(16, 20);
             // NoBrush matters here because drawPath would otherwise fill the open arc as if it
             // were closed.
             p.setBrush(Qt::NoBrush); p.setPen(QPen(Outline, 4.2, Qt::SolidLine, Qt::RoundCap)); p.drawPath(arc);
             p.setPen(QPen(Vehicle, 2.4, Qt::SolidLine, Qt::RoundCap)); p.drawPath(arc);
             // The arrow head is a filled triangle at the arc's left end, drawn last so it covers
             // the arc's start.
             QPainterPath head; head.moveTo(3, 11); head.lineTo(9, 4); head.lineTo(10, 13); head.closeSubpath();
             Style(p, Vehicle, 1.2); p.drawPath(head); }},
        {"WindowCascade1", [](QPainter &p) { Win(p, QRectF(2, 2, 12, 10)); Win(p, QRectF(6, 6, 12, 10)); Win(p, QRectF(10, 10, 12, 10)); }},
        {"WindowTileHorizontal1", [](QPainter &p) { Win(p, QRectF(2, 2, 20, 9)); Win(p, QRectF(2, 13, 20, 9)); }},
        {"WindowTileVertical1", [](QPainter &p) { Win(p, QRectF(2, 2, 9, 20)); Win(p, QRectF(13, 2, 9, 20)); }},
        {"WindowArrange1", [](QPainter &p) { for (int i = 0; i < 3; ++i) Win(p, QRectF(2 + i * 7, 16, 6, 5)); Win(p, QRectF(2, 2, 20, 11)); }},
        {"WindowMinimizeAll1", [](QPainter &p) {
             Win(p, QRectF(2, 2, 13, 10)); Win(p, QRectF(8, 6, 13, 10));
             Style(p, Vehicle, 1.2); p.drawRoundedRect(QRectF(3, 18, 18, 3.5), 1, 1); }},
        {"WindowClose1", [](QPainter &p) { Win(p, QRectF(2, 2, 20, 17)); Cross(p, {12, 13}, 3.5); }},
        {"ButtonDelete", [](QPainter &p) { SheetWithLines(p, QRectF(3, 2, 14, 19), 4); Cross(p, {17, 17}, 3.5); }},
        {"ButtonPrintCheck", [](QPainter &p) {
             Style(p, Sheet); p.drawRect(QRectF(6, 2, 12, 8));
             Style(p, Window); p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
             SheetWithLines(p, QRectF(6, 14, 12, 8), 1); }},
        {"ButtonExportExcel", [](QPainter &p) { SheetWithLines(p, QRectF(7, 2, 14, 19), 4); TextBadge(p, QRectF(2, 8, 11, 11), Money.darker(120), QStringLiteral("X"), false); }},
    };
    return drawings;
}

QImage Draw(const TDrawing &drawing)
{
    // Drawn four times larger and scaled down, for smooth edges at 24 pixels.
    QImage big(96, 96, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared to transparent before drawing; the
    // icon corners stay see-through.
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Everything the drawings do, including the font pixel sizes set in TextBadge, is multiplied
    // by this scale of 4.
    p.scale(4, 4);
    drawing(p);
    // Painting is ended before the image is scaled, so the scaled copy holds every stroke.
    p.end();
    return big.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char **argv)
{
    // This must come before QGuiApplication is built, because the platform is chosen then. The
    // offscreen platform draws and renders fonts without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The first argument, when given, replaces the source folder that is compiled in.
    const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TOLLVANE_SOURCE_DIR);
    QDir dir(source + QStringLiteral("/shell/icons"));
    // mkpath creates shell/icons and any missing parents, and returns true when the folder is
    // already there.
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    QFile qrc(source + QStringLiteral("/shell/icons.qrc"));
    // Truncate means the qrc is rewritten from scratch on every run rather than appended to.
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/icons\">\n";
    out << "    <file alias=\"tollvane.svg\">../dist/tollvane.svg</file>\n";
    // The run ends with 1 at the first image that cannot be saved; the qrc then holds only the
    // lines written so far.
    for (const auto &[name, drawing] : Drawings()) {
        if (!Draw(drawing).save(dir.filePath(name + QStringLiteral(".png"))))
            return 1;
        // The alias is NAME.png under the /icons prefix, so the resource path is :/icons/NAME.png.
        // The file path is relative to shell/, where the qrc lives.
        out << "    <file alias=\"" << name << ".png\">icons/" << name << ".png</file>\n";
    }
    out << "</qresource>\n</RCC>\n";
    return 0;
}
