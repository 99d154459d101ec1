/*
 * A top-level notice window that deletes itself on close. ShowNow sizes it, centres it, pumps
 * events until it is on screen and then paints it at once.
 */
#include "shell/UnitUpgradeNotice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

TFormUpgradeNotice::TFormUpgradeNotice(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FormUpgradeNotice"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Обновление базы данных"));
    LabelText = new QLabel(QStringLiteral("Идёт обновление базы данных для новой версии программы.\n"
                                          "Это делается один раз и может занять несколько минут.\n"
                                          "Не закрывайте программу."),
                           this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(LabelText);
}

void TFormUpgradeNotice::ShowNow()
{
    adjustSize();
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    // A window manager maps the window when it gets to it; wait for that a
    // little, then paint once.
    constexpr int MappingWaitMs = 1000;
    QElapsedTimer waited;
    waited.start();
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < MappingWaitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    repaint();
    QApplication::processEvents();
}
