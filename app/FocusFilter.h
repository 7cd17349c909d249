#pragma once

// What Talvo does when the desktop's do-not-disturb mode turns on: offer to record, start a meeting
// recording by itself, silence the dictation sounds; and how it undoes that when the mode turns off.
// The three switches are settings. The user's sound setting from before a muting turn is kept in the
// settings too, so that quitting or crashing while muted never loses it: start() gives it back when
// do-not-disturb is off by then. Main thread.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class DoNotDisturb;
class Prefs;
class RecorderControl;

struct FocusSwitches {
    bool offerToRecord = false;
    bool startAutomatically = false;
    bool muteSounds = false;
    bool operator==(const FocusSwitches&) const = default;
};

class FocusFilter {
public:
    static inline const QString title = QStringLiteral("Talvo");
    static inline const QString description =
        QStringLiteral("Offer to record, or start recording, when this Focus turns on.");
    /// The lead of the offer posted when do-not-disturb turns on.
    static inline const QString offerLead = QStringLiteral("Your Focus turned on.");


    struct Services {
        Prefs* prefs = nullptr;
        RecorderControl* recorder = nullptr;
        /// Posts the offer to record a meeting (the meeting detector's).
        std::function<void(const QString& lead, const std::optional<QString>& appName)> offerRecording;
    };

    explicit FocusFilter(Services services);

    /// The switches as the settings hold them.
    FocusSwitches switches() const;
    void setSwitches(const FocusSwitches& switches);
    /// The line the settings show under the filter: "Records automatically · Quiet", "No changes".
    static QString subtitle(const FocusSwitches& switches);

    /// Follows `dnd` from now on: on → the settings' switches, off → all off. A sound setting left
    /// saved by an earlier run comes back now when do-not-disturb is off.
    void start(DoNotDisturb& dnd);

    /// Applies one change of the Focus: its switches when it turns on, all off when it turns off.
    void apply(const FocusSwitches& switches);

    /// The sound setting a muting turn put aside; nothing when none did.
    std::optional<bool> savedPlaySounds() const;
    /// Whether do-not-disturb started the running meeting. Lives in memory only.
    bool autoStarted() const { return m_autoStarted; }

private:
    void setSavedPlaySounds(std::optional<bool> value);

    Services m_services;
    bool m_autoStarted = false;
};

} // namespace talvo
