#include "dictation/FnKeyTakeover.h"

#include "model/UserDefaults.h"
#include "platform/KeyboardSettings.h"

#include <cmath>
#include <optional>

namespace talvo {

namespace {

// A stored value counts only when it really is an integer: a Boolean or a text holding digits does not.
std::optional<qint64> asInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        // JSON keeps no separate integer type.
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

FnKeyTakeover::FnKeyTakeover(KeyboardSettings& system, UserDefaults& defaults)
    : m_system(system), m_defaults(defaults) {}

void FnKeyTakeover::applySystemSettings() {
    if (m_system.canApplySettings())
        m_system.applySettings();
}

bool FnKeyTakeover::setFnToDoNothing() {
    m_system.setFnUsageType(0);
    applySystemSettings();
    return asInteger(m_system.fnUsageType()) == 0;
}

void FnKeyTakeover::setFnKeyTakeover(bool on) {
    const bool saved = m_defaults.storedValue(savedUsageKey).isValid();
    if (on) {
        if (asInteger(m_system.fnUsageType()) == 0) {
            if (saved)
                applySystemSettings();
            return;
        }
        if (!saved)
            m_defaults.setValue(savedUsageKey, asInteger(m_system.fnUsageType()).value_or(2));
        setFnToDoNothing();
        return;
    }
    if (!saved)
        return;
    const std::optional<qint64> before = asInteger(m_defaults.storedValue(savedUsageKey));
    if (!before)
        return; // not ours to interpret; it stays
    m_system.setFnUsageType(*before);
    applySystemSettings();
    m_defaults.remove(savedUsageKey);
}

bool FnKeyTakeover::conflicts() { return asInteger(m_system.fnUsageType()) != 0; }

QString FnKeyTakeover::fnUsageName() {
    switch (asInteger(m_system.fnUsageType()).value_or(-1)) {
    case 0:
        return QStringLiteral("Do Nothing");
    case 1:
        return QStringLiteral("Change Input Source");
    case 3:
        return QStringLiteral("Start Dictation");
    default:
        return QStringLiteral("Show Emoji & Symbols");
    }
}

} // namespace talvo
