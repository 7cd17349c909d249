/*
 * Builds a form of one untitled group in which toggles bound straight to the preferences alternate
 * with captions that explain them. A toggle reads and writes through the getter and setter it is
 * given, so the tab holds no setting itself, and the change signals make it read the rows again.
 */
#include "ui/settings/RecordingSettings.h"

#include "model/Prefs.h"

namespace talvo {

RecordingSettings::RecordingSettings(Prefs& prefs, QObject* parent)
    : SettingsTab(QStringLiteral("Meetings & Notes"), QStringLiteral("person.2"), parent) {
    // The rows appear to be plain data, but each toggle keeps the raw `prefs` pointer in its
    // closures, which run long after this constructor. A row's text is also its key, so rewording
    // a label changes what row() finds it by.
    addSection({}, {
                       toggleRow(QStringLiteral("Show the floating mini recorder while recording"), &prefs,
                                 &Prefs::showMiniRecorder, &Prefs::setShowMiniRecorder),
                       toggleRow(QStringLiteral("Tell speakers apart (Speaker 1, Speaker 2…)"), &prefs,
                                 &Prefs::tellSpeakersApart, &Prefs::setTellSpeakersApart),
                       captionRow(QStringLiteral("Works on your computer by comparing voices. Rename a speaker "
                                                 "once in a meeting's details and every line updates.")),
                       toggleRow(QStringLiteral("Offer to record when a call starts"), &prefs,
                                 &Prefs::offerMeetingRecording, &Prefs::setOfferMeetingRecording),
                       captionRow(QStringLiteral("Talvo notices when Zoom, Teams, Slack, Discord, Webex or a "
                                                 "browser call starts using the microphone, and asks with a "
                                                 "notification.")),
                       toggleRow(QStringLiteral("Summarize meetings and files automatically"), &prefs,
                                 &Prefs::summarizeAutomatically, &Prefs::setSummarizeAutomatically),
                       captionRow(QStringLiteral("Summaries, tasks and follow-up emails use a local language model "
                                                 "on this computer. Without it, Talvo still finds likely to-dos.")),
                       captionRow(QStringLiteral("Tip: wear headphones on calls. Talvo removes most echo, but "
                                                 "separate tracks are cleanest when your mic doesn't hear the "
                                                 "speakers.")),
                   });
    // One signal for each toggle above. A new toggle needs its signal here too, or a change made
    // elsewhere would not show until the tab next appears. The list deduces a single type, so the
    // signals must share one signature.
    for (auto signal : {&Prefs::showMiniRecorderChanged, &Prefs::tellSpeakersApartChanged,
                        &Prefs::offerMeetingRecordingChanged, &Prefs::summarizeAutomaticallyChanged})
        refreshOn(&prefs, signal);
}

} // namespace talvo
