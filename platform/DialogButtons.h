#pragma once
// The button row and the keys of the cards and operation dialogs: Enter
// performs the dialog's save action, Escape and "Закрыть" close it without
// saving, and a dialog holding data the operator typed asks before that data
// is thrown away.
#include <QString>

#include <initializer_list>

class QDialog;
class QHBoxLayout;
class QPushButton;

// "Закрыть": closes the dialog without saving anything (rejects it), after
// asking when typed data would be lost. Escape does the same.
QPushButton *CreateCloseButton(QDialog *ADialog, const QString &AObjectName);
// The buttons right-aligned in one row, in the order given.
QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> AButtons);
// Enter presses the first enabled button of the list (e.g. "Выезд ТС", else
// "Оплатить долг"); no other button of the dialog takes Enter.
void SetSaveButtons(QDialog *ADialog, std::initializer_list<QPushButton *> AButtons);
// True while the dialog holds data typed or chosen since it was shown and not
// saved since.
bool HoldsTypedData(const QDialog *ADialog);
// What was typed is stored (a dialog that saves and stays open).
void MarkTypedDataSaved(QDialog *ADialog);
// Rejects the dialog; when it holds typed data, only after the operator
// agreed to lose it.
void CloseWithoutSaving(QDialog *ADialog);
