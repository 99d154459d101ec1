#pragma once
// The desk's way of printing receipts: print preview, straight to the
// default printer or the receipt workbook, on an 80 mm roll or A4. Every
// operator reaches it; the choice is kept on this desk.
#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

class TFormReceiptOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFormReceiptOptions(QWidget *parent = nullptr);

    // Shows the desk's choice; on "Сохранить" keeps the new one. True when saved.
    bool Execute();

    QRadioButton *RadioPreview;
    QRadioButton *RadioPrinter;
    QRadioButton *RadioWorkbook;
    QRadioButton *RadioThermal;
    QRadioButton *RadioRoll80;
    QRadioButton *RadioA4;
    QLabel *LabelNoProgram;
    QPushButton *ButtonSave;
    QPushButton *ButtonClose;

private:
    void BuildLayout();
};
