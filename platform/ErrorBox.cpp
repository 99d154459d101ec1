/*
 * Turns exceptions into the operator's error messages in Russian. A message whose first line
 * already holds Cyrillic is shown as it is. Any other message gets a lead sentence chosen by the
 * exception's type, with a lost database connection checked first, followed by the engine's text.
 * GuardedCall and TApplication::notify use this, so an exception in an action or an event handler
 * ends in a message box.
 */
#include "platform/ErrorBox.h"

#include <algorithm>

#include "platform/FbDatabase.h"
#include "platform/MessDlgs.h"

namespace {

bool IsRussian(const QString &text)
{
    // Only the first line decides: a Russian message with English detail below it still counts as
    // Russian.
    const QString firstLine = text.section('\n', 0, 0);
    return std::any_of(firstLine.begin(), firstLine.end(),
                       [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

// The sentence the operator reads above an engine's own (English) text.
QString RussianLead(const std::exception &AError)
{
    const auto *dbError = dynamic_cast<const TDbError *>(&AError);
    if (dbError && dbError->IsConnectionLost())
        return QStringLiteral("Связь с сервером базы данных прервалась: действие не выполнено.\r\n"
                              "Повторите его: следующее действие подключится к серверу заново.");
    if (dbError)
        return QStringLiteral("Ошибка базы данных: действие не выполнено.");
    return QStringLiteral("Действие не выполнено из-за ошибки.");
}

} // namespace

QString ErrorBoxText(const std::exception &AError)
{
    const QString text = QString::fromUtf8(AError.what()).trimmed();
    if (IsRussian(text))
        return text;
    return RussianLead(AError) + QStringLiteral("\r\nТекст ошибки: ") + text;
}

void ShowErrorBox(const std::exception &AError)
{
    ShowError(ErrorBoxText(AError));
}

namespace {

void ShowUnknownError()
{
    ShowError(QStringLiteral("Неизвестная ошибка"));
}

} // namespace

bool GuardedCall(const std::function<void()> &AAction)
{
    try {
        AAction();
        return true;
    } catch (const std::exception &error) {
        ShowErrorBox(error);
    } catch (...) {
        ShowUnknownError();
    }
    // Reached only after a message was shown.
    return false;
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    // An event whose handler throws counts as not handled.
    GuardedCall([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
