/*
 * Maps do-not-disturb changes to sound and recording actions. start() installs a handler that
 * passes the stored switches to apply() when the mode turns on, and all-false ones when it turns
 * off. apply() settles the sound first and the recorder second. Two pieces of state link the
 * turns: the saved sound value in the settings and the in-memory mark of an automatic start.
 */
#include "app/FocusFilter.h"

#include "model/Prefs.h"
#include "model/RecorderControl.h"
#include "platform/DoNotDisturb.h"

#include <QStringList>

namespace talvo {

FocusFilter::FocusFilter(Services services) : m_services(std::move(services)) {}

FocusSwitches FocusFilter::switches() const {
    const Prefs& prefs = *m_services.prefs;
    return {prefs.focusOfferToRecord(), prefs.focusStartAutomatically(), prefs.focusMuteSounds()};
}

void FocusFilter::setSwitches(const FocusSwitches& switches) {
    m_services.prefs->setFocusSwitches(switches.offerToRecord, switches.startAutomatically,
                                       switches.muteSounds);
}

// Automatic recording hides the offer, as it does in apply(): with all three switches on, the line
// reads "Records automatically · Quiet".
QString FocusFilter::subtitle(const FocusSwitches& switches) {
    QStringList parts;
    if (switches.startAutomatically)
        parts << QStringLiteral("Records automatically");
    else if (switches.offerToRecord)
        parts << QStringLiteral("Offers to record");
    if (switches.muteSounds)
        parts << QStringLiteral("Quiet");
    return parts.isEmpty() ? QStringLiteral("No changes") : parts.join(QStringLiteral(" · "));
}

std::optional<bool> FocusFilter::savedPlaySounds() const {
    return m_services.prefs->savedPlaySounds();
}

void FocusFilter::setSavedPlaySounds(std::optional<bool> value) {
    m_services.prefs->setSavedPlaySounds(value);
}

void FocusFilter::start(DoNotDisturb& dnd) {
    // A run that ended while muted left the user's value saved; with the mode over, it comes back.
    if (!dnd.isOn() && savedPlaySounds())
        apply({});
    // The handler captures this object, which must therefore exist for as long as `dnd` may call
    // it. The switches are read at each turn, so changed settings count from the next one.
    dnd.setChangeHandler([this](bool on) { apply(on ? switches() : FocusSwitches{}); });
}

void FocusFilter::apply(const FocusSwitches& switches) {
    Prefs& prefs = *m_services.prefs;
    // Comes before the recorder part, whose early returns would otherwise skip the sound.
    if (switches.muteSounds) {
        // A second muting turn keeps the value from before the first.
        if (!savedPlaySounds())
            setSavedPlaySounds(prefs.playSounds());
        prefs.setPlaySounds(false);
    } else if (const auto saved = savedPlaySounds()) {
        prefs.setPlaySounds(*saved);
        setSavedPlaySounds(std::nullopt);
    }

    RecorderControl& recorder = *m_services.recorder;
    if (switches.startAutomatically) {
        // Returns before the mark is set, so a recording already running is not claimed as started
        // here.
        if (recorder.isRecording())
            return;
        m_autoStarted = true;
        recorder.start(RecordingKind::meeting, std::nullopt);
    } else if (switches.offerToRecord) {
        if (recorder.isRecording())
            return;
        if (m_services.offerRecording)
            m_services.offerRecording(offerLead, std::nullopt);
    } else {
        // Switches that only mute end up here too, as does the mode turning off.
        if (!m_autoStarted)
            return;
        m_autoStarted = false;
        // Only a meeting is ours to stop: a voice note the user started goes on.
        if (recorder.activeKind() == RecordingKind::meeting)
            recorder.stop();
    }
}

} // namespace talvo
