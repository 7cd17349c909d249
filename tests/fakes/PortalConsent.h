#pragma once

// Answers the desktop portal's remote-desktop dialog on the GNOME test desktop as a user with a screen
// reader would: ticks "Allow remote interaction", then presses "Share", both through the accessibility
// bus. Include after <atspi/atspi.h>.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace talvo::test {

namespace consent {

struct Unref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
using Ref = std::unique_ptr<AtspiAccessible, Unref>;

inline bool hasState(AtspiAccessible* object, AtspiStateType state) {
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    const bool has = set && atspi_state_set_contains(set, state);
    if (set)
        g_object_unref(set);
    return has;
}

// The first control of `role` under `object` whose name has the word `word` (GTK names its buttons
// "_Share Share").
inline Ref find(AtspiAccessible* object, AtspiRole role, const QString& word, int depth = 0) {
    if (depth > 30)
        return nullptr;
    const gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < count; ++i) {
        Ref child(atspi_accessible_get_child_at_index(object, i, nullptr));
        if (!child)
            continue;
        // Our own application answers on our own thread, which is waiting here.
        if (depth == 0 && atspi_accessible_get_process_id(child.get(), nullptr) ==
                              guint(QCoreApplication::applicationPid()))
            continue;
        gchar* name = atspi_accessible_get_name(child.get(), nullptr);
        const QString text = QString::fromUtf8(name ? name : "");
        g_free(name);
        if (atspi_accessible_get_role(child.get(), nullptr) == role &&
            text.split(QLatin1Char(' ')).contains(word))
            return child;
        if (Ref found = find(child.get(), role, word, depth + 1))
            return found;
    }
    return nullptr;
}

inline bool press(AtspiAccessible* object) {
    AtspiAction* action = atspi_accessible_get_action_iface(object);
    if (!action)
        return false;
    const bool done = atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return done;
}

} // namespace consent

/// Waits up to `timeoutMs` for the dialog, allows it and shares; false when it never came.
/// `wait(ms)` lets the caller's event loop run meanwhile.
inline bool allowRemoteDesktop(int timeoutMs, const std::function<void(int)>& wait) {
    using namespace consent;
    atspi_init();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        Ref desktop(atspi_get_desktop(0));
        Ref share = desktop ? find(desktop.get(), ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("Share")) : nullptr;
        Ref allow =
            desktop ? find(desktop.get(), ATSPI_ROLE_CHECK_BOX, QStringLiteral("interaction")) : nullptr;
        if (share && allow) {
            if (!hasState(allow.get(), ATSPI_STATE_CHECKED))
                press(allow.get());
            // The button becomes sensitive once the box is ticked.
            for (int i = 0; i < 50 && !hasState(share.get(), ATSPI_STATE_SENSITIVE); ++i)
                wait(50);
            return press(share.get());
        }
        wait(200);
    }
    return false;
}

} // namespace talvo::test
