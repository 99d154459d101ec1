#pragma once
// Text inputs hold no more characters than the column they are stored in, so
// a save never fails on a too long text and loses what the operator typed.
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

// A line edit with its object name and hint that takes at most AMaxLength
// characters.
QLineEdit *LimitedLineEdit(QWidget *AParent, const QString &AName, const QString &AHint, int AMaxLength);

// QLineEdit has setMaxLength; a multi-line field gets the same rule here:
// typed or pasted text beyond AMaxLength characters is cut off.
void SetMaxLength(QPlainTextEdit *AEdit, int AMaxLength);

// A filter field goes into a statement: it takes at most AMaxLength
// characters (the length of the column it searches) and drops control
// characters (a NUL, a tab or a line break typed, pasted or set).
void LimitFilterEdit(QLineEdit *AEdit, int AMaxLength);
QString WithoutControlCharacters(const QString &AText);

// A read-only field shows its whole text: the text is set and the field made
// at least as wide as it, up to half the screen (a longer text scrolls).
void SetWholeText(QLineEdit *AField, const QString &AText);
