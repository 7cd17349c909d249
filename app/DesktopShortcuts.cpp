/*
 * Copies the last transcript or dictation to the clipboard when a desktop action names it, and
 * posts a notification with the outcome. The text is fetched before the clipboard is touched, so a
 * failure leaves it alone.
 */
#include "app/DesktopShortcuts.h"

#include "app/Intents.h"
#include "platform/Notifications.h"
#include "platform/Pasteboard.h"

namespace talvo {

DesktopShortcuts::DesktopShortcuts(Services services) : m_services(services) {}

bool DesktopShortcuts::trigger(const QString& name) {
    QString title;
    QString text;
    try {
        if (name == lastTranscript) {
            title = QStringLiteral("Last Transcript");
            text = m_services.intents->lastTranscript(true);
        } else if (name == lastDictation) {
            title = QStringLiteral("Last Dictation");
            text = m_services.intents->lastDictation();
        } else {
            return false;
        }
    } catch (const IntentError& error) {
        // Nothing to copy: the clipboard keeps what it holds, and the user learns why.
        m_services.notifications->post({name, {}, title, error.message(), {}});
        // True means that the name was known, not that something was copied.
        return true;
    }
    copyPlainText(*m_services.pasteboard, text);
    m_services.notifications->post({name, {}, title, copied, {}});
    return true;
}

} // namespace talvo
