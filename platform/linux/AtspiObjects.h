#pragma once

// Small helpers over the accessibility library's objects: an owning reference, a state check, a text
// the library hands over, and the application of a process. The focused-field reader and the
// screen-reader tests share them.
// Include after <atspi/atspi.h>, whose GLib headers must come before Qt's.

#include <QString>

#include <memory>

namespace talvo::atspi {

struct Unref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
/// An accessible object this code owns a reference to.
using Ref = std::unique_ptr<AtspiAccessible, Unref>;

/// Whether `object` is in `state` now; false when its states cannot be read.
inline bool hasState(AtspiAccessible* object, AtspiStateType state) {
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

/// The library's text, freed; empty for none.
inline QString takeString(gchar* text) {
    const QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

/// The application of process `pid` on the registry's desktop, or null.
inline Ref applicationOf(qint64 pid) {
    Ref desktop(atspi_get_desktop(0));
    const gint count = desktop ? atspi_accessible_get_child_count(desktop.get(), nullptr) : 0;
    for (gint i = 0; i < count; ++i) {
        Ref app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (app && atspi_accessible_get_process_id(app.get(), nullptr) == guint(pid))
            return app;
    }
    return nullptr;
}

} // namespace talvo::atspi
