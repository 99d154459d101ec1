#pragma once
// Shown while the database is rewritten once for a new version at start: on
// years of data that takes minutes, before any other window is up, and the
// operator must not take the silence for a hung program.
#include <QWidget>

class QLabel;

class TFormUpgradeNotice : public QWidget {
    Q_OBJECT
public:
    explicit TFormUpgradeNotice(QWidget *parent = nullptr);

    // Shows the notice and paints it before returning: the rewrite that
    // follows keeps the event loop from doing it.
    void ShowNow();

    QLabel *LabelText;
};
