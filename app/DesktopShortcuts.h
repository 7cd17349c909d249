#pragma once

// The desktop entry's actions that are no menu command: copying the last transcript (with its summary)
// or the last dictation to the clipboard, confirmed by a notification, since a desktop action has no
// place to show a text. The other actions of the entry are menu commands. Main thread.

#include "app/launch/CommandNames.h"

#include <QString>
#include <QStringList>

namespace talvo {

class Intents;
class Notifications;
class Pasteboard;

class DesktopShortcuts {
public:
    struct Services {
        const Intents* intents = nullptr;
        Pasteboard* pasteboard = nullptr;
        Notifications* notifications = nullptr;
    };

    static inline const QString lastTranscript = lastTranscriptAction;
    static inline const QString lastDictation = lastDictationAction;
    /// The confirmation's text.
    static inline const QString copied = QStringLiteral("Copied to the clipboard.");

    explicit DesktopShortcuts(Services services);

    static QStringList names() { return desktopActionNames(); }

    /// Carries out the named action; false for a name that is not one of names().
    bool trigger(const QString& name);

private:
    Services m_services;
};

} // namespace talvo
