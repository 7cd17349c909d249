#pragma once

// Takes the system's own action for the fn key away while fn is the trigger: remembers the user's
// setting under "fnUsageBeforeOrvik", sets it to "Do Nothing", and gives the remembered setting back
// when another trigger is chosen. The remembered value persists between launches, in the settings.
// Main thread only.

#include "model/Prefs.h"

#include <QString>

namespace talvo {

class KeyboardSettings;

class FnKeyTakeover {
public:
    static inline const QString savedUsageKey = QLatin1String(Prefs::savedFnUsageKey);

    FnKeyTakeover(KeyboardSettings& system, Prefs& prefs);

    /// on: take the key over; off: give the remembered setting back.
    void setFnKeyTakeover(bool on);
    /// The name of the system's current setting, as the settings window shows it.
    QString fnUsageName();
    /// Whether the system still does something of its own with the key: true unless the setting reads
    /// back as the integer 0 ("Do Nothing"); a missing or non-integer setting counts as a conflict.
    bool conflicts();
    /// Sets the system setting to "Do Nothing"; true when it reads back as such.
    bool setFnToDoNothing();
    /// Runs the tool that applies keyboard settings at once, when it can run.
    void applySystemSettings();

private:
    KeyboardSettings& m_system;
    Prefs& m_prefs;
};

} // namespace talvo
