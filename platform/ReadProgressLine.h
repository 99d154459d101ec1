#pragma once
// The line a window shows while a worker reads its rows: what is read, how
// many rows so far, and "Отмена". Hidden when nothing is read.
#include <QWidget>

#include "platform/BackgroundRead.h"

class QLabel;
class QPushButton;
class QTimer;

class TReadProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit TReadProgressLine(QWidget *parent = nullptr);

    // Shows the line for the read of `control`, its count followed on a timer.
    void Begin(const QString &what, TReadControlPtr control);
    void End();
    QString Text() const;

signals:
    void CancelClicked();

private:
    void ShowCount();

    QLabel *FLabel;
    QPushButton *FCancel;
    QTimer *FTimer;
    QString FWhat;
    TReadControlPtr FControl;
};
