#pragma once

#include "platform/SystemSounds.h"

#include <QStringList>

namespace talvo {

/// Remembers the names of the sounds played, in order.
class FakeSystemSounds : public SystemSounds {
public:
    QStringList played;
    void play(const QString& name) override { played << name; }
};

} // namespace talvo
