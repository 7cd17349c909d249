#pragma once

// Small helpers over the accessibility library's objects: an owning reference, a state check, and a
// text the library hands over. The focused-field reader and the screen-reader tests share them.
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

} // namespace talvo::atspi
