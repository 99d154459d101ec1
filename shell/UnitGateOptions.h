#pragma once
// The gate's settings for the administrator: the cameras the desk listens
// to, the gates with their barriers and when they open alone, and this
// desk's thermal receipt printer; each with a check of the real device.
#include <QDialog>
#include <QList>

#include "devices/GateSettings.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TFormGateOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFormGateOptions(QWidget *parent = nullptr);

    // Fills from the store and the desk's settings, shows, saves on "Сохранить".
    bool Execute();
    void Load();
    // The settings as the fields say; an empty text names what is wrong.
    TGateSettings Entered(QString *AError) const;
    // What the last check found, in Russian.
    QString CheckResult() const { return FCheckResult; }

    QLineEdit *EditListenAddress;
    QSpinBox *SpinListenPort;
    QTableWidget *GridCameras;
    QTableWidget *GridGates;
    QLineEdit *EditPrinterAddress;
    QComboBox *ComboPrinterWidth;
    QPushButton *ButtonCheckCameras;
    QPushButton *ButtonCheckGate;
    QPushButton *ButtonCheckPrinter;
    QPushButton *btnSave;

private:
    QWidget *BuildCameras();
    QWidget *BuildGates();
    QWidget *BuildPrinter();
    void AddCameraRow(const TCameraSettings &ACamera);
    void AddGateRow(const TGate &AGate);
    TThermalPrinterSettings EnteredPrinter() const;
    void Save();
    void CheckCameras();
    void CheckGate();
    void CheckPrinter();
    void Tell(const QString &AText);

    // Fields of each gate's barrier that have no column are kept as read.
    QList<TGate> FGates;
    QString FCheckResult;
};
