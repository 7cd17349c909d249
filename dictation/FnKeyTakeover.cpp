/*
 * Swaps the system's fn action for 0 and back, using the saved value in the preferences as the
 * sign that a takeover is in force. Turning it on saves the current action before writing 0;
 * turning it off writes the saved one back and then forgets it. Each write is followed by the
 * apply step when that can run.
 */
#include "dictation/FnKeyTakeover.h"

#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/KeyboardSettings.h"

#include <optional>

namespace talvo {

namespace {

std::optional<qint64> asInteger(const QVariant& value) {
    return UserDefaults::wholeNumber(value);
}

} // namespace

FnKeyTakeover::FnKeyTakeover(KeyboardSettings& system, Prefs& prefs) : m_system(system), m_prefs(prefs) {}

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
    const bool saved = m_prefs.hasSavedFnUsage();
    if (on) {
        if (asInteger(m_system.fnUsageType()) == 0) {
            if (saved)
                applySystemSettings();
            return;
        }
        // A value already saved is kept: with 3 saved and the system now at 1, turning off later
        // still restores 3. A missing or non-integer setting is saved as 2.
        if (!saved)
            m_prefs.setSavedFnUsage(asInteger(m_system.fnUsageType()).value_or(2));
        setFnToDoNothing();
        return;
    }
    if (!saved)
        return;
    const std::optional<qint64> before = m_prefs.savedFnUsage();
    if (!before)
        return; // not ours to interpret; it stays
    m_system.setFnUsageType(*before);
    applySystemSettings();
    m_prefs.removeSavedFnUsage();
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
