/*
 * Picks how the dictation key is seen on a desktop session, then packs the matching status and
 * request callbacks for the permission probe. The choice is made once, but the callbacks run
 * later, whenever they are called, so what they capture must still be valid then.
 */
#include "platform/linux/TriggerBackend.h"

namespace talvo {

TriggerBackend chooseTriggerBackend(const DesktopSession& session, const std::function<bool()>& portalOffers,
                                    const std::function<bool()>& keyboardsReadable) {
    // The order is the preference, and each question is asked only if the one before failed. With
    // no portal and no readable keyboards, an X display gives xwayland, otherwise none.
    if (portalOffers())
        return TriggerBackend::portalShortcuts;
    if (keyboardsReadable())
        return TriggerBackend::evdev;
    return session.hasXDisplay ? TriggerBackend::xwayland : TriggerBackend::none;
}

LinuxPermissionProbe::WaylandKeys waylandKeys(TriggerBackend backend, KeyboardAccess* access,
                                              std::optional<KeyboardAccess::Status> keyboards,
                                              std::function<InputBackendStatus()> paste,
                                              std::function<bool()> requestPaste) {
    const QString keyboardsFix = keyboards ? keyboards->fix : QString();
    std::function<InputBackendStatus()> trigger;
    switch (backend) {
    case TriggerBackend::portalShortcuts:
    case TriggerBackend::evdev:
        // Asks afresh on every call, so a changed access state shows up. Here `access` must not be
        // null and must outlive the callback.
        trigger = [access] {
            const KeyboardAccess::Status status = access->status();
            return InputBackendStatus{status.state == KeyboardAccess::State::works, status.reason,
                                      status.fix};
        };
        break;
    case TriggerBackend::xwayland:
        // This answer is fixed: never working, with the fix text copied when the callback was
        // built, empty if no keyboard status was given.
        trigger = [keyboardsFix] {
            return InputBackendStatus{
                false, QStringLiteral("The dictation key works only in X11 windows here."), keyboardsFix};
        };
        break;
    case TriggerBackend::none:
        trigger = [keyboardsFix] {
            return InputBackendStatus{
                false, QStringLiteral("Talvo cannot see the dictation key on this desktop."), keyboardsFix};
        };
        break;
    }
    auto request = [access, requestPaste = std::move(requestPaste)] {
        // Keyboard access goes first and ends the call, so paste is requested only by a call that
        // finds no keyboard fix to request. `access` may be null here, and without a paste
        // callback the result is false.
        if (access && access->status().requestFixes) {
            access->requestAccess();
            return true;
        }
        return requestPaste && requestPaste();
    };
    // XWayland's keys are seen over X11 windows; the portal's tap binds the shortcut and the kernel's
    // keyboards' follows them only once the monitor is armed.
    return {std::move(trigger), std::move(paste), std::move(request), backend != TriggerBackend::none};
}

} // namespace talvo
