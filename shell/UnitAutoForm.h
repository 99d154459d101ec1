#pragma once
// The vehicle card: registers a new vehicle or edits one, with its owner and
// the owner's identity document. Created when needed, freed after each use.
#include <QDialog>

#include "data/Records.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TDateField;

class TFormAuto : public QDialog {
    Q_OBJECT
public:
    explicit TFormAuto(QWidget *parent = nullptr);
    ~TFormAuto() override;

    // AAutoId < 1: a new vehicle, its number APlate when given (as a camera
    // read it). True when the vehicle was saved; it is then the current
    // vehicle. A number another vehicle has is refused with the offer to open
    // that vehicle's card instead. The card frees itself afterwards (FormAuto
    // is cleared).
    bool Execute(int AAutoId, const QString &APlate = QString());

    // Creates FormAuto when it is empty and runs its Execute.
    static bool ExecuteCard(int AAutoId, const QString &APlate = QString());

    QLineEdit *EditGosnomer;
    QLineEdit *EditModel;
    QLineEdit *EditColor;
    // Shown while another vehicle has the same number (as the search compares it).
    QLabel *LabelSameNumber;
    QGroupBox *chPrishep;
    QLineEdit *edNumPrishep;
    QLineEdit *EditFIO;
    QLineEdit *EditPhone;
    QLineEdit *EditAddress;
    QRadioButton *rdPassport;
    QRadioButton *rdNoPassport;
    QLineEdit *EditDocument;
    QLineEdit *edSerPassport;
    QLineEdit *edNumPassport;
    QLineEdit *edVidanPassport;
    TDateField *edDataVidan;
    QPlainTextEdit *MemoComment;
    QPushButton *btnClose;
    QPushButton *btnSave;
    QPushButton *btnSaveIn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QGroupBox *BuildAutoFrame();
    QGroupBox *BuildOwnerFrame();
    QGroupBox *BuildDocumentFrame();
    QGroupBox *BuildServiceFrame();
    void BuildButtons(class QBoxLayout *layout);

    void ApplyDocumentRule();
    void ShowSameNumber();
    void CloseIfFilled(int result);
    void PutAutoToControls();
    void TakeAutoFromControls();
    bool SaveAuto();
    bool OpenInstead(int AAutoId);
    void FitToScreen(int AFieldsHeight);

    TAuto FAuto;
    QList<QWidget *> FPassportWidgets;
    // The vehicle whose number refused the save, when the operator chose to open it.
    int FOpenInstead = 0;
};

extern TFormAuto *FormAuto;
