/*
 * Builds the receipt-printing dialog out of radio buttons in two exclusive boxes, output method
 * and paper, and moves the stored receipt settings into and out of them. Execute loads the
 * settings with LoadReceiptSettings, checks the matching buttons and shows the no-workbook-program
 * note only when TA7Rep::HasWorkbookProgram reports none. It then runs the dialog modally and,
 * only on accept, turns the checked buttons back into a TReceiptSettings for SaveReceiptSettings.
 * Any end of the dialog other than "Сохранить" returns false before anything is saved.
 */
#include "operations/UnitReceiptOptions.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "operations/Receipt.h"
#include "platform/DialogButtons.h"
#include "reports/A7Rep.h"

namespace {

// Makes a radio button parented to AParent with its object name and tooltip; ChoiceGroup places it
// in a box afterwards.
QRadioButton *Choice(QWidget *AParent, const char *AName, const QString &ACaption, const QString &AHint)
{
    auto *radio = new QRadioButton(ACaption, AParent);
    radio->setObjectName(AName);
    radio->setToolTip(AHint);
    return radio;
}

// Puts the choices into a captioned box, one per row, and ties them into a QButtonGroup parented
// to that box, so checking one unchecks only the others of the same box and the two boxes of the
// dialog stay independent.
QGroupBox *ChoiceGroup(QWidget *AParent, const QString &ACaption, std::initializer_list<QRadioButton *> AChoices)
{
    auto *group = new QGroupBox(ACaption, AParent);
    auto *rows = new QVBoxLayout(group);
    auto *exclusive = new QButtonGroup(group);
    for (QRadioButton *choice : AChoices) {
        rows->addWidget(choice);
        exclusive->addButton(choice);
    }
    return group;
}

} // namespace

TFormReceiptOptions::TFormReceiptOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName("FormReceiptOptions");
    setWindowTitle("Печать чеков");
    BuildLayout();
}

void TFormReceiptOptions::BuildLayout()
{
    RadioPreview = Choice(this, "RadioPreview", "Предпросмотр, затем печать",
                          "Чек открывается в окне предпросмотра: печать на выбранный принтер или в файл PDF");
    RadioPrinter = Choice(this, "RadioPrinter", "Сразу на принтер по умолчанию",
                          "Чек печатается без вопросов на принтер по умолчанию этого компьютера");
    RadioWorkbook = Choice(this, "RadioWorkbook", "Книга электронной таблицы (.xlsx)",
                           "Чек заполняется по шаблону ШаблонЧек.xlsx и открывается в программе электронных таблиц");
    RadioThermal = Choice(this, "RadioThermal", "Термопринтер чеков (ESC/POS)",
                          "Чек печатается на термопринтере, заданном в параметрах программы (камеры, шлагбаумы и термопринтер)");
    RadioRoll80 = Choice(this, "RadioRoll80", "Чековая лента 80 мм", "Чек на ленте кассового принтера шириной 80 мм");
    RadioA4 = Choice(this, "RadioA4", "Лист A4", "Чек в верхнем левом углу листа A4");
    LabelNoProgram = new QLabel("На этом компьютере нет программы для книг .xlsx:\nчек лучше печатать напрямую.", this);
    LabelNoProgram->setObjectName("LabelNoProgram");

    ButtonClose = CreateCloseButton(this, "ButtonClose");
    ButtonSave = new QPushButton("Сохранить", this);
    ButtonSave->setObjectName("ButtonSave");
    ButtonSave->setToolTip("Сохранить способ печати чеков для этого рабочего места");
    ButtonSave->setDefault(true);
    // The button only accepts the dialog; the saving itself happens in Execute once exec returns
    // Accepted.
    connect(ButtonSave, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ChoiceGroup(this, " Способ печати ", {RadioPreview, RadioPrinter, RadioWorkbook, RadioThermal}));
    layout->addWidget(LabelNoProgram);
    layout->addWidget(ChoiceGroup(this, " Бумага ", {RadioRoll80, RadioA4}));
    layout->addLayout(ButtonRow({ButtonClose, ButtonSave}));
}

bool TFormReceiptOptions::Execute()
{
    const TReceiptSettings settings = LoadReceiptSettings();
    // A stored Output that matches none of the four buttons leaves every output button unchecked;
    // the save below then falls back to Preview.
    RadioPreview->setChecked(settings.Output == TReceiptOutput::Preview);
    RadioPrinter->setChecked(settings.Output == TReceiptOutput::Printer);
    RadioWorkbook->setChecked(settings.Output == TReceiptOutput::Workbook);
    RadioThermal->setChecked(settings.Output == TReceiptOutput::Thermal);
    RadioRoll80->setChecked(settings.Paper == TReceiptPaper::Roll80);
    RadioA4->setChecked(settings.Paper == TReceiptPaper::A4);
    // The note is shown or hidden on every call, so a change of installed programs between two
    // calls is picked up.
    LabelNoProgram->setVisible(!TA7Rep::HasWorkbookProgram());
    if (exec() != QDialog::Accepted)
        return false;
    TReceiptSettings chosen;
    // Tested in the order Printer, Workbook, Thermal; when none of them is checked, even when no
    // button at all is checked, the saved output is Preview.
    chosen.Output = RadioPrinter->isChecked()    ? TReceiptOutput::Printer
                    : RadioWorkbook->isChecked() ? TReceiptOutput::Workbook
                    : RadioThermal->isChecked()  ? TReceiptOutput::Thermal
                                                 : TReceiptOutput::Preview;
    // Paper is saved as A4 only when A4 is checked; otherwise, including when neither paper button
    // is checked, Roll80 is saved.
    chosen.Paper = RadioA4->isChecked() ? TReceiptPaper::A4 : TReceiptPaper::Roll80;
    SaveReceiptSettings(chosen);
    return true;
}
