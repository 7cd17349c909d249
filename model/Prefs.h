#pragma once

// The application's settings: one property per setting, each backed by one key of the user defaults,
// with the defaults registered (in memory) at creation. Every setter writes its key, changed or not,
// and emits the property's change signal only when the value really changed. Main thread only.

#include "model/SharedInstance.h"
#include "model/SpeechEngineChoice.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace talvo {

class UserDefaults;

/// The key that starts dictation. Stored by its raw value.
enum class TriggerKey { fn, rightOption, rightCommand };
QString rawValue(TriggerKey key);
/// The case whose raw value is exactly `raw`, or nothing.
std::optional<TriggerKey> triggerKeyFromRaw(QStringView raw);
QList<TriggerKey> allTriggerKeys();
/// The key's name as the user reads it on this desktop: "Menu", "Right Alt", "Right Super".
QString keyName(TriggerKey key);

class Prefs : public QObject {
    Q_OBJECT
    Q_PROPERTY(talvo::TriggerKey trigger READ trigger WRITE setTrigger NOTIFY triggerChanged)
    Q_PROPERTY(bool handsFreeDoubleTap READ handsFreeDoubleTap WRITE setHandsFreeDoubleTap NOTIFY
                   handsFreeDoubleTapChanged)
    Q_PROPERTY(bool reviewBeforeInsert READ reviewBeforeInsert WRITE setReviewBeforeInsert NOTIFY
                   reviewBeforeInsertChanged)
    Q_PROPERTY(bool removeFillers READ removeFillers WRITE setRemoveFillers NOTIFY removeFillersChanged)
    Q_PROPERTY(bool spokenPunctuation READ spokenPunctuation WRITE setSpokenPunctuation NOTIFY
                   spokenPunctuationChanged)
    Q_PROPERTY(
        bool numbersAsFigures READ numbersAsFigures WRITE setNumbersAsFigures NOTIFY numbersAsFiguresChanged)
    Q_PROPERTY(bool appAwareFormatting READ appAwareFormatting WRITE setAppAwareFormatting NOTIFY
                   appAwareFormattingChanged)
    Q_PROPERTY(bool aiPolish READ aiPolish WRITE setAiPolish NOTIFY aiPolishChanged)
    Q_PROPERTY(bool smartSpacing READ smartSpacing WRITE setSmartSpacing NOTIFY smartSpacingChanged)
    Q_PROPERTY(
        bool restoreClipboard READ restoreClipboard WRITE setRestoreClipboard NOTIFY restoreClipboardChanged)
    Q_PROPERTY(bool playSounds READ playSounds WRITE setPlaySounds NOTIFY playSoundsChanged)
    Q_PROPERTY(
        bool showLivePreview READ showLivePreview WRITE setShowLivePreview NOTIFY showLivePreviewChanged)
    Q_PROPERTY(bool offerMeetingRecording READ offerMeetingRecording WRITE setOfferMeetingRecording NOTIFY
                   offerMeetingRecordingChanged)
    Q_PROPERTY(bool summarizeAutomatically READ summarizeAutomatically WRITE setSummarizeAutomatically NOTIFY
                   summarizeAutomaticallyChanged)
    Q_PROPERTY(bool keepHistory READ keepHistory WRITE setKeepHistory NOTIFY keepHistoryChanged)
    Q_PROPERTY(QString localeID READ localeID WRITE setLocaleID NOTIFY localeIDChanged)
    Q_PROPERTY(talvo::SpeechEngineChoice engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(bool onboarded READ onboarded WRITE setOnboarded NOTIFY onboardedChanged)
    Q_PROPERTY(
        bool showMiniRecorder READ showMiniRecorder WRITE setShowMiniRecorder NOTIFY showMiniRecorderChanged)
    Q_PROPERTY(bool tellSpeakersApart READ tellSpeakersApart WRITE setTellSpeakersApart NOTIFY
                   tellSpeakersApartChanged)
    Q_PROPERTY(
        QString whisperLanguage READ whisperLanguage WRITE setWhisperLanguage NOTIFY whisperLanguageChanged)
    Q_PROPERTY(QStringList favoriteLanguages READ favoriteLanguages WRITE setFavoriteLanguages NOTIFY
                   favoriteLanguagesChanged)
    Q_PROPERTY(QString localModelEndpoint READ localModelEndpoint WRITE setLocalModelEndpoint NOTIFY
                   localModelEndpointChanged)
    Q_PROPERTY(
        bool autoCheckUpdates READ autoCheckUpdates WRITE setAutoCheckUpdates NOTIFY autoCheckUpdatesChanged)

public:
    /// Registers the defaults in `defaults` and reads every setting from it; writes nothing.
    /// `localeId` is the user's current locale ("C" and "POSIX" count as en_US).
    Prefs(UserDefaults& defaults, const QString& localeId, QObject* parent = nullptr);

    /// The settings app/ made at start-up (over the standard user defaults and the system locale).
    static Prefs& shared() { return SharedInstance<Prefs>::get(); }
    /// The system locale's identifier, with "C" and "POSIX" read as en_US.
    static QString currentLocaleId();

    /// What the trigger setter calls to take over (true) or give back (false) the system's Fn key.
    /// Does nothing until the application sets it.
    void setFnKeyTakeoverHook(std::function<void(bool on)> hook) { m_fnKeyTakeover = std::move(hook); }

    // The keys of the settings read and written outside the properties' own names.
    static constexpr const char* localModelEndpointKey = "localModelEndpoint";
    static constexpr const char* autoCheckUpdatesKey = "autoCheckUpdates";
    static constexpr const char* lastUpdateCheckKey = "updateLastChecked";
    static constexpr const char* skippedUpdateVersionKey = "updateSkippedVersion";
    static constexpr const char* whisperModelKey = "whisperModel";
    static constexpr const char* modelAutoInstallStartedKey = "modelAutoInstallStarted";
    static constexpr const char* savedFnUsageKey = "fnUsageBeforeOrvik";
    static constexpr const char* focusOfferToRecordKey = "focusOfferToRecord";
    static constexpr const char* focusStartAutomaticallyKey = "focusStartAutomatically";
    static constexpr const char* focusMuteSoundsKey = "focusMuteSounds";
    static constexpr const char* savedPlaySoundsKey = "savedPlaySounds";
    static constexpr const char* miniRecorderOriginKey = "miniRecorderOrigin";
    static constexpr const char* remoteKeyboardAllowedKey = "remoteKeyboardAllowed";
    static constexpr const char* remoteKeyboardRestoreTokenKey = "remoteKeyboardRestoreToken";

    TriggerKey trigger() const { return m_trigger; }
    /// Also hands the Fn-key takeover on (fn) or off (the others), on every call.
    void setTrigger(TriggerKey value);
    /// The trigger's name as the user reads it: the key the desktop bound to dictation where the desktop
    /// binds it, else the setting's key.
    QString triggerName() const { return m_boundTrigger.isEmpty() ? keyName(m_trigger) : m_boundTrigger; }
    /// The key the desktop bound to dictation, as the desktop names it; empty where the setting alone
    /// decides. Not stored: the desktop says it again at each start. Told as a change of the trigger.
    void setBoundTrigger(const QString& name);
    /// Whether the Menu key itself is the trigger: the setting says so and no desktop bound a key of its own.
    bool menuKeyTriggers() const { return m_trigger == TriggerKey::fn && m_boundTrigger.isEmpty(); }
    bool handsFreeDoubleTap() const { return m_handsFreeDoubleTap; }
    void setHandsFreeDoubleTap(bool value);
    bool reviewBeforeInsert() const { return m_reviewBeforeInsert; }
    void setReviewBeforeInsert(bool value);
    bool removeFillers() const { return m_removeFillers; }
    void setRemoveFillers(bool value);
    bool spokenPunctuation() const { return m_spokenPunctuation; }
    void setSpokenPunctuation(bool value);
    bool numbersAsFigures() const { return m_numbersAsFigures; }
    void setNumbersAsFigures(bool value);
    bool appAwareFormatting() const { return m_appAwareFormatting; }
    void setAppAwareFormatting(bool value);
    bool aiPolish() const { return m_aiPolish; }
    void setAiPolish(bool value);
    bool smartSpacing() const { return m_smartSpacing; }
    void setSmartSpacing(bool value);
    bool restoreClipboard() const { return m_restoreClipboard; }
    void setRestoreClipboard(bool value);
    bool playSounds() const { return m_playSounds; }
    void setPlaySounds(bool value);
    bool showLivePreview() const { return m_showLivePreview; }
    void setShowLivePreview(bool value);
    bool offerMeetingRecording() const { return m_offerMeetingRecording; }
    void setOfferMeetingRecording(bool value);
    bool summarizeAutomatically() const { return m_summarizeAutomatically; }
    void setSummarizeAutomatically(bool value);
    bool keepHistory() const { return m_keepHistory; }
    void setKeepHistory(bool value);
    QString localeID() const { return m_localeID; }
    void setLocaleID(const QString& value);
    SpeechEngineChoice engine() const { return m_engine; }
    void setEngine(SpeechEngineChoice value);
    bool onboarded() const { return m_onboarded; }
    void setOnboarded(bool value);
    bool showMiniRecorder() const { return m_showMiniRecorder; }
    void setShowMiniRecorder(bool value);
    bool tellSpeakersApart() const { return m_tellSpeakersApart; }
    void setTellSpeakersApart(bool value);
    QString whisperLanguage() const { return m_whisperLanguage; }
    void setWhisperLanguage(const QString& value);
    QStringList favoriteLanguages() const { return m_favoriteLanguages; }
    void setFavoriteLanguages(const QStringList& value);

    /// The language Whisper is told to use: the `whisperLanguage` code, or none for "auto", where
    /// Whisper detects the language itself. Dictation, files and the text cleaner all read it here.
    std::optional<QString> whisperDecodingLanguage() const;

    /// The local language model's address as stored, e.g. "http://127.0.0.1:8080/v1"; empty for none.
    /// Setting an empty text removes it. Which addresses are used is the model's decision.
    QString localModelEndpoint() const;
    void setLocalModelEndpoint(const QString& value);
    /// Whether updates are looked for on their own; on unless the user turned it off.
    bool autoCheckUpdates() const;
    void setAutoCheckUpdates(bool value);

    // What the update check keeps between runs; no window shows these.
    /// The last successful check; none before the first or when the stored date cannot be read.
    std::optional<QDateTime> lastUpdateCheck() const;
    /// Whether the user let Talvo type through the desktop portal's remote keyboard, and the portal's
    /// token that lets a later session start without asking again (where the portal gives one).
    bool remoteKeyboardAllowed() const;
    void setRemoteKeyboardAllowed(bool value);
    QString remoteKeyboardRestoreToken() const;
    void setRemoteKeyboardRestoreToken(const QString& value);
    void setLastUpdateCheck(const QDateTime& moment);
    /// The version the user chose to skip; none when there is none.
    std::optional<QString> skippedUpdateVersion() const;
    void setSkippedUpdateVersion(const QString& version);

    // The model manager's: change these through it, which keeps its own state and tells its users.
    /// The Whisper model chosen last; none when none is stored.
    std::optional<QString> whisperModel() const;
    void setWhisperModel(const std::optional<QString>& id);
    /// Whether the first automatic model install was started once already.
    bool modelAutoInstallStarted() const;
    void setModelAutoInstallStarted();

    // The fn-key takeover's: the desktop's own Fn-key setting, saved when the key was taken over.
    /// Whether anything is saved, a number or not.
    bool hasSavedFnUsage() const;
    /// The saved setting when it is a number; none when nothing or something else is saved.
    std::optional<qint64> savedFnUsage() const;
    void setSavedFnUsage(qint64 usage);
    void removeSavedFnUsage();

    // The do-not-disturb filter's: what it does while the desktop's mode is on, all off by default.
    bool focusOfferToRecord() const;
    bool focusStartAutomatically() const;
    bool focusMuteSounds() const;
    void setFocusSwitches(bool offerToRecord, bool startAutomatically, bool muteSounds);
    /// The user's sound setting from before the filter muted the sounds; none when it is not muting.
    std::optional<bool> savedPlaySounds() const;
    void setSavedPlaySounds(std::optional<bool> value);

    // The mini recorder's: where its bar was last left, as "{x, y}" text; none before the first move.
    std::optional<QString> miniRecorderOrigin() const;
    void setMiniRecorderOrigin(const QString& origin);

signals:
    /// The trigger setting, or the key the desktop bound to it, changed.
    void triggerChanged();
    void handsFreeDoubleTapChanged();
    void reviewBeforeInsertChanged();
    void removeFillersChanged();
    void spokenPunctuationChanged();
    void numbersAsFiguresChanged();
    void appAwareFormattingChanged();
    void aiPolishChanged();
    void smartSpacingChanged();
    void restoreClipboardChanged();
    void playSoundsChanged();
    void showLivePreviewChanged();
    void offerMeetingRecordingChanged();
    void summarizeAutomaticallyChanged();
    void keepHistoryChanged();
    void localeIDChanged();
    void engineChanged();
    void onboardedChanged();
    void showMiniRecorderChanged();
    void tellSpeakersApartChanged();
    void whisperLanguageChanged();
    void favoriteLanguagesChanged();
    void localModelEndpointChanged();
    void autoCheckUpdatesChanged();

private:
    template <typename T>
    void assign(T& member, const T& value, const char* key, const QVariant& stored, void (Prefs::*changed)());
    void setBool(bool& member, bool value, const char* key, void (Prefs::*changed)());

    UserDefaults& m_d;
    std::function<void(bool)> m_fnKeyTakeover;
    TriggerKey m_trigger = TriggerKey::fn;
    QString m_boundTrigger;
    bool m_handsFreeDoubleTap = false;
    bool m_reviewBeforeInsert = false;
    bool m_removeFillers = false;
    bool m_spokenPunctuation = false;
    bool m_numbersAsFigures = false;
    bool m_appAwareFormatting = false;
    bool m_aiPolish = false;
    bool m_smartSpacing = false;
    bool m_restoreClipboard = false;
    bool m_playSounds = false;
    bool m_showLivePreview = false;
    bool m_offerMeetingRecording = false;
    bool m_summarizeAutomatically = false;
    bool m_keepHistory = false;
    QString m_localeID;
    SpeechEngineChoice m_engine = SpeechEngineChoice::automatic;
    bool m_onboarded = false;
    bool m_showMiniRecorder = false;
    bool m_tellSpeakersApart = false;
    QString m_whisperLanguage;
    QStringList m_favoriteLanguages;
};

} // namespace talvo
