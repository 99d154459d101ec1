/*
 * Caps and cleans what Qt text fields accept, and sizes read-only fields to their text. Line edits
 * use Qt's own maximum length. The multi-line cap and the control-character filter react to
 * textChanged after the fact and rewrite the text, so each must leave text that passes its own
 * check to stop the chain of signals.
 */
#include "platform/TextLimit.h"

#include <algorithm>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextCursor>

QLineEdit *LimitedLineEdit(QWidget *AParent, const QString &AName, const QString &AHint, int AMaxLength)
{
    auto *edit = new QLineEdit(AParent);
    edit->setObjectName(AName);
    edit->setToolTip(AHint);
    edit->setMaxLength(AMaxLength);
    return edit;
}

void SetWholeText(QLineEdit *AField, const QString &AText)
{
    AField->setText(AText);
    // Moves the cursor to the start, so a long text shows its beginning rather than scrolled to
    // its end.
    AField->setCursorPosition(0);
    // The frame and the margins Qt's own size of a line edit puts around its
    // text, and a letter more for the cursor and the style's rounding.
    constexpr int TextMargin = 2;
    const QFontMetrics metrics = AField->fontMetrics();
    const QMargins margins = AField->textMargins();
    // The text width plus one average character, two margins and the text margins; one line high.
    // A 200 px text with a 7 px average character and no text margins gives 211.
    const QSize text(metrics.horizontalAdvance(AText) + metrics.averageCharWidth() + 2 * TextMargin + margins.left()
                         + margins.right(),
                     metrics.height());
    QStyleOptionFrame option;
    option.initFrom(AField);
    QStyle *style = AField->style();
    option.lineWidth = AField->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, AField) : 0;
    // The style adds its frame and padding the same way Qt sizes a line edit itself.
    const int need = style->sizeFromContents(QStyle::CT_LineEdit, &option, text, AField).width();
    // Capped at half the width available on the field's screen; beyond that the text scrolls.
    const int most = AField->screen()->availableGeometry().width() / 2;
    AField->setMinimumWidth(std::min(need, most));
}

QString WithoutControlCharacters(const QString &AText)
{
    QString clean;
    clean.reserve(AText.size());
    // Every character of category Other_Control, including tab, line break and NUL, is dropped;
    // all others stay in order.
    for (const QChar c : AText)
        if (c.category() != QChar::Other_Control)
            clean += c;
    return clean;
}

void LimitFilterEdit(QLineEdit *AEdit, int AMaxLength)
{
    AEdit->setMaxLength(AMaxLength);
    QObject::connect(AEdit, &QLineEdit::textChanged, AEdit, [AEdit](const QString &text) {
        const QString clean = WithoutControlCharacters(text);
        // setText only runs when something was dropped, so its own textChanged finds clean text
        // and stops.
        if (clean != text)
            AEdit->setText(clean);
    });
}

void SetMaxLength(QPlainTextEdit *AEdit, int AMaxLength)
{
    QObject::connect(AEdit, &QPlainTextEdit::textChanged, AEdit, [AEdit, AMaxLength] {
        const QString text = AEdit->toPlainText();
        // Removing the excess emits textChanged again; that second call finds the text fits and
        // returns here.
        if (text.size() <= AMaxLength)
            return;
        QTextCursor cursor(AEdit->document());
        // Everything after the first AMaxLength characters is cut, wherever it was typed or
        // pasted. A 14-character paste into a field limited to 10 loses its last 4.
        cursor.setPosition(AMaxLength);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        AEdit->moveCursor(QTextCursor::End);
    });
}
