/*
 * A hidden status line. Between Begin and End it shows what is read and polls the read control on
 * a timer for the row count. A click on "Отмена" is only forwarded as CancelClicked; the receiver
 * decides what to stop.
 */
#include "platform/ReadProgressLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

namespace {
// Often enough to look alive, seldom enough to cost the GUI thread nothing.
constexpr int CountIntervalMs = 150;
}

TReadProgressLine::TReadProgressLine(QWidget *parent)
    : QWidget(parent), FLabel(new QLabel(this)), FCancel(new QPushButton(QStringLiteral("Отмена"), this)),
      FTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("ReadProgressLine"));
    FLabel->setObjectName(QStringLiteral("ReadProgressText"));
    FCancel->setObjectName(QStringLiteral("ButtonReadCancel"));
    FCancel->setToolTip(QStringLiteral("Прервать чтение"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FLabel, 1);
    layout->addWidget(FCancel);
    FTimer->setInterval(CountIntervalMs);
    connect(FTimer, &QTimer::timeout, this, &TReadProgressLine::ShowCount);
    connect(FCancel, &QPushButton::clicked, this, &TReadProgressLine::CancelClicked);
    // Stays hidden until Begin.
    hide();
}

void TReadProgressLine::Begin(const QString &what, TReadControlPtr control)
{
    FWhat = what;
    FControl = std::move(control);
    // Drawn at once, so the line does not wait one interval with the text of an earlier read.
    ShowCount();
    FTimer->start();
    show();
}

void TReadProgressLine::End()
{
    // The timer is stopped before the control is dropped, so no tick polls a read that has ended.
    FTimer->stop();
    FControl.reset();
    hide();
}

QString TReadProgressLine::Text() const
{
    return FLabel->text();
}

void TReadProgressLine::ShowCount()
{
    // Without a control, or at zero rows, only the text and an ellipsis are shown. After that the
    // count is appended, with digits grouped the Russian way (12345 is shown as "12 345").
    const qint64 rows = FControl ? FControl->Rows() : 0;
    // Made once and shared by every line.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    FLabel->setText(rows == 0 ? FWhat + QStringLiteral("…")
                              : QStringLiteral("%1… прочитано строк: %2").arg(FWhat, russian.toString(rows)));
}
