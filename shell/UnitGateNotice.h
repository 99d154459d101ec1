#pragma once
// The notice of a camera's event: the picture, the plate as read, and what
// it means at the desk, each candidate a button. Nothing is done until the
// operator presses one; a suggestion for a misread is shown as such.
#include <QWidget>

#include "devices/GateMatch.h"

class QLabel;
class QVBoxLayout;

class TFormGateNotice : public QWidget {
    Q_OBJECT
public:
    explicit TFormGateNotice(QWidget *parent = nullptr);

    // Resolves the event against the store and shows it, replacing the last one.
    void ShowEvent(const TCameraEvent &AEvent);
    const TGateNotice &Notice() const { return FNotice; }

    QLabel *LabelPicture;
    QLabel *LabelPlate;
    QLabel *LabelMeaning;

signals:
    void CheckInRequested(int AAutoId);
    void CheckOutRequested(int AAutoId);
    // At an entry, for a plate no vehicle has: its card, the plate filled in.
    void NewVehicleRequested(const QString &APlate);

private:
    void AddChoice(const QString &ACaption, int AAutoId);
    void AddNewVehicleChoice();
    QString Meaning() const;

    TGateNotice FNotice;
    QWidget *FChoices = nullptr;
    QVBoxLayout *FChoiceRows = nullptr;
};
