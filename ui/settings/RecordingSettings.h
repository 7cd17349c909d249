#pragma once

// The Meetings & Notes tab: the mini recorder, telling speakers apart, the offer to record a call and
// automatic summaries, each with what it does, and a tip about headphones.

#include "ui/settings/SettingsTab.h"

namespace talvo {

class Prefs;

class RecordingSettings : public SettingsTab {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")

public:
    /// `prefs` must outlive the tab.
    explicit RecordingSettings(Prefs& prefs, QObject* parent = nullptr);
};

} // namespace talvo
