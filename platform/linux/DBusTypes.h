#pragma once

// QtDBus 6.4 finds the types of a slot handed to QDBusConnection::connect by their names, and it learns
// the names of its own types (object path, variant, signature, file descriptor) only once something in
// the process has asked for their metatype. Before that, connecting a slot that takes one of them fails,
// quietly, and the signal is never delivered: it depends on what the program happened to do first.
// Call this before connecting such a slot.

#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QMetaType>

namespace talvo {

inline void registerDBusTypes() {
    qRegisterMetaType<QDBusObjectPath>();
    qRegisterMetaType<QDBusVariant>();
    qRegisterMetaType<QDBusSignature>();
    qRegisterMetaType<QDBusUnixFileDescriptor>();
}

} // namespace talvo
