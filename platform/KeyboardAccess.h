#pragma once

// Whether a keyboard tap sees the trigger key, for the permission rows and the onboarding: where it does
// not, why, and the one step that fixes it. The taps of a Wayland session implement it beside
// `KeyboardTap` (a desktop portal's shortcut, the kernel's keyboards); on X11 the permission probe
// answers instead. Main thread only.

#include <QObject>
#include <QString>

#include <functional>

namespace talvo {

class KeyboardAccess {
public:
    enum class State {
        works,         ///< the trigger key is seen
        notRequested,  ///< the desktop would bind the shortcut, but was not asked yet
        waiting,       ///< asked; the desktop has not answered yet (its dialog may be open)
        portalMissing, ///< no desktop portal answers, or it offers no global shortcuts
        refused,       ///< the user or the desktop declined the dictation shortcut
        noPermission,  ///< there are keyboards, but this user may not read them
        noKeyboards,   ///< no keyboard to read
    };

    struct Status {
        State state = State::waiting;
        /// Why the trigger key is not seen, one sentence for the user; empty when it works.
        QString reason;
        /// The one step that fixes it, for the user ("sudo usermod -aG input $USER, then log in
        /// again"); empty when it works or when nothing the user does here helps (another tap may).
        QString fix;
        /// Whether `requestAccess()` takes that step (asks the desktop again).
        bool requestFixes = false;

        friend bool operator==(const Status&, const Status&) = default;
    };

    virtual ~KeyboardAccess() = default;

    virtual Status status() const = 0;
    /// The key the desktop bound to dictation, as the desktop names it ("Ctrl+Menu"), to be shown
    /// where the trigger key's name is shown; empty where the trigger setting alone decides the key,
    /// and before the desktop said.
    virtual QString boundTrigger() const = 0;
    /// Takes the step of `status().fix` where the program can: asks the desktop once more. Does
    /// nothing where only the user can act.
    virtual void requestAccess() = 0;
    /// Calls `changed` on the main thread after each change of `status()` or `boundTrigger()`, for as
    /// long as `context` lives.
    virtual void watch(QObject* context, std::function<void()> changed) = 0;
};

} // namespace talvo
