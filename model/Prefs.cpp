/*
 * Holds the user's settings as typed values on top of a UserDefaults store. The constructor
 * registers the defaults, then loads most settings into members; their setters go through assign,
 * which updates the member, writes the store and signals a change. A second group has no member
 * and goes to the store on each call, so the store is its only copy. Enumerations are stored as
 * text names, and a name that is not recognised falls back to a fixed choice when loaded.
 */
#include "model/Prefs.h"

#include "model/RawValues.h"
#include "model/RecordJson.h"
#include "model/UserDefaults.h"

#include <QLocale>

namespace talvo {

namespace {

// These spellings are what the settings file holds. Renaming one orphans values already saved
// under it, and the trigger would then load as fn.
constexpr const char* triggerNames[] = {"fn", "rightOption", "rightCommand"};
// The same holds here: an engine name that is no longer listed loads as automatic.
constexpr const char* engineNames[] = {"automatic", "whisper", "apple", "classic"};

// "C" and "POSIX" name no language, yet a system without language settings reports them. They
// become "en_US", as does empty text, while "de_DE" passes unchanged.
QString normalisedLocale(const QString& id) {
    return (id.isEmpty() || id == u"C" || id == u"POSIX") ? QStringLiteral("en_US") : id;
}

} // namespace

QString rawValue(TriggerKey key) {
    return rawvalues::text(key, triggerNames);
}

std::optional<TriggerKey> triggerKeyFromRaw(QStringView raw) {
    return rawvalues::parse<TriggerKey>(raw, triggerNames);
}

QList<TriggerKey> allTriggerKeys() {
    return {TriggerKey::fn, TriggerKey::rightOption, TriggerKey::rightCommand};
}

// These names differ from the stored ones: rightCommand is saved by its raw name but called "Right
// Super" here, so this text must not be fed to triggerKeyFromRaw.
QString keyName(TriggerKey key) {
    switch (key) {
    case TriggerKey::fn:
        return QStringLiteral("Menu");
    case TriggerKey::rightOption:
        return QStringLiteral("Right Alt");
    case TriggerKey::rightCommand:
        return QStringLiteral("Right Super");
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets the
    // compiler warn when a new enumerator has no name.
    return {};
}

QString rawValue(SpeechEngineChoice choice) {
    return rawvalues::text(choice, engineNames);
}

std::optional<SpeechEngineChoice> speechEngineChoiceFromRaw(QStringView raw) {
    return rawvalues::parse<SpeechEngineChoice>(raw, engineNames);
}

QList<SpeechEngineChoice> allSpeechEngineChoices() {
    return {SpeechEngineChoice::automatic, SpeechEngineChoice::whisper, SpeechEngineChoice::apple,
            SpeechEngineChoice::classic};
}

QString Prefs::currentLocaleId() {
    return normalisedLocale(QLocale::system().name());
}

// Defaults have to be registered before the first read, because the plain boolean reads below have
// no fallback of their own. Members are filled directly, not through the setters, so loading emits
// no change signals and does not call the takeover callback.
Prefs::Prefs(UserDefaults& d, const QString& localeId, QObject* parent) : QObject(parent), m_d(d) {
    const QString locale = normalisedLocale(localeId);
    QVariantMap defaults;
    defaults.insert(QStringLiteral("trigger"), QStringLiteral("fn"));
    defaults.insert(QStringLiteral("handsFreeDoubleTap"), true);
    defaults.insert(QStringLiteral("reviewBeforeInsert"), false);
    defaults.insert(QStringLiteral("removeFillers"), true);
    defaults.insert(QStringLiteral("spokenPunctuation"), true);
    defaults.insert(QStringLiteral("numbersAsFigures"), true);
    defaults.insert(QStringLiteral("appAwareFormatting"), true);
    defaults.insert(QStringLiteral("aiPolish"), false);
    defaults.insert(QStringLiteral("smartSpacing"), true);
    defaults.insert(QStringLiteral("restoreClipboard"), true);
    defaults.insert(QStringLiteral("playSounds"), true);
    defaults.insert(QStringLiteral("showLivePreview"), true);
    defaults.insert(QStringLiteral("offerMeetingRecording"), true);
    defaults.insert(QStringLiteral("summarizeAutomatically"), true);
    defaults.insert(QStringLiteral("keepHistory"), true);
    defaults.insert(QStringLiteral("localeID"), locale);
    defaults.insert(QStringLiteral("engine"), QStringLiteral("automatic"));
    defaults.insert(QStringLiteral("onboarded"), false);
    defaults.insert(QStringLiteral("showMiniRecorder"), true);
    defaults.insert(QStringLiteral("tellSpeakersApart"), true);
    defaults.insert(QStringLiteral("whisperLanguage"), QStringLiteral("auto"));
    // The list starts with the normalised locale as its only entry, the same value that localeID
    // starts with.
    defaults.insert(QStringLiteral("favoriteLanguages"), QStringList{locale});
    // This setting has no member. The default is registered here so that autoCheckUpdates, which
    // asks the store, gives true until something else is saved.
    defaults.insert(QLatin1String(autoCheckUpdatesKey), true);
    d.registerDefaults(defaults);

    // Absent text and text that names no key both give fn. The stored text is not corrected here;
    // it stays until the next setTrigger.
    const std::optional<QString> trigger = d.string(QStringLiteral("trigger"));
    m_trigger = trigger ? triggerKeyFromRaw(*trigger).value_or(TriggerKey::fn) : TriggerKey::fn;
    m_handsFreeDoubleTap = d.boolean(QStringLiteral("handsFreeDoubleTap"));
    m_reviewBeforeInsert = d.boolean(QStringLiteral("reviewBeforeInsert"));
    m_removeFillers = d.boolean(QStringLiteral("removeFillers"));
    m_spokenPunctuation = d.boolean(QStringLiteral("spokenPunctuation"));
    m_numbersAsFigures = d.boolean(QStringLiteral("numbersAsFigures"));
    m_appAwareFormatting = d.boolean(QStringLiteral("appAwareFormatting"));
    m_aiPolish = d.boolean(QStringLiteral("aiPolish"));
    m_smartSpacing = d.boolean(QStringLiteral("smartSpacing"));
    m_restoreClipboard = d.boolean(QStringLiteral("restoreClipboard"));
    m_playSounds = d.boolean(QStringLiteral("playSounds"));
    m_showLivePreview = d.boolean(QStringLiteral("showLivePreview"));
    m_offerMeetingRecording = d.boolean(QStringLiteral("offerMeetingRecording"));
    m_summarizeAutomatically = d.boolean(QStringLiteral("summarizeAutomatically"));
    m_keepHistory = d.boolean(QStringLiteral("keepHistory"));
    m_onboarded = d.boolean(QStringLiteral("onboarded"));
    m_showMiniRecorder = d.boolean(QStringLiteral("showMiniRecorder"));
    m_tellSpeakersApart = d.boolean(QStringLiteral("tellSpeakersApart"));
    // A stored locale is taken as it stands; only the fallback has been normalised.
    m_localeID = d.string(QStringLiteral("localeID")).value_or(locale);
    const std::optional<QString> engine = d.string(QStringLiteral("engine"));
    m_engine = engine ? speechEngineChoiceFromRaw(*engine).value_or(SpeechEngineChoice::automatic)
                      : SpeechEngineChoice::automatic;
    // Only text names a language; anything else stored here means "auto".
    const QVariant whisperLanguage = d.value(QStringLiteral("whisperLanguage"));
    m_whisperLanguage =
        whisperLanguage.typeId() == QMetaType::QString ? whisperLanguage.toString() : QStringLiteral("auto");
    m_favoriteLanguages = d.stringList(QStringLiteral("favoriteLanguages")).value_or(QStringList{locale});
}

// The store is written even when the value is unchanged, so choosing what was so far only a
// registered default still saves it. The signal comes last and only on a real change, so slots
// find both the member and the store up to date. The stored form is passed separately because
// enumerations are saved as text.
template <typename T>
void Prefs::assign(T& member, const T& value, const char* key, const QVariant& stored,
                   void (Prefs::*changed)()) {
    // Compared before the member is overwritten, or the difference would be lost.
    const bool differs = !(member == value);
    member = value;
    m_d.setValue(QLatin1StringView(key), stored);
    if (differs)
        emit(this->*changed)();
}

void Prefs::setBool(bool& member, bool value, const char* key, void (Prefs::*changed)()) {
    assign(member, value, key, QVariant(value), changed);
}

// The callback runs on every call, even when the trigger stays the same, and after the change
// signal. It gets true for fn and false for the other keys, so leaving fn also reports that the
// takeover should end.
void Prefs::setTrigger(TriggerKey value) {
    assign(m_trigger, value, "trigger", QVariant(rawValue(value)), &Prefs::triggerChanged);
    if (m_fnKeyTakeover)
        m_fnKeyTakeover(value == TriggerKey::fn);
}

// This name is not written to the store. It shares triggerChanged with setTrigger, so a listener
// cannot tell from the signal which of the two changed.
void Prefs::setBoundTrigger(const QString& name) {
    if (name == m_boundTrigger)
        return;
    m_boundTrigger = name;
    emit triggerChanged();
}

void Prefs::setLocaleID(const QString& value) {
    assign(m_localeID, value, "localeID", QVariant(value), &Prefs::localeIDChanged);
}

void Prefs::setEngine(SpeechEngineChoice value) {
    assign(m_engine, value, "engine", QVariant(rawValue(value)), &Prefs::engineChanged);
}

// The text is saved unchecked; whisperDecodingLanguage decides later what it means.
void Prefs::setWhisperLanguage(const QString& value) {
    assign(m_whisperLanguage, value, "whisperLanguage", QVariant(value), &Prefs::whisperLanguageChanged);
}

void Prefs::setFavoriteLanguages(const QStringList& value) {
    assign(m_favoriteLanguages, value, "favoriteLanguages", QVariant(value),
           &Prefs::favoriteLanguagesChanged);
}

// Both "auto" and empty text mean that no language is fixed and give no value. Other text, such as
// "de", is returned unchanged.
std::optional<QString> Prefs::whisperDecodingLanguage() const {
    if (m_whisperLanguage.isEmpty() || m_whisperLanguage == u"auto")
        return std::nullopt;
    return m_whisperLanguage;
}

// These read through to the store on every call: the file may be edited by hand while the program runs.
QString Prefs::localModelEndpoint() const {
    // An absent key reads as empty text, which matches the setter removing the key for empty text.
    return m_d.string(QLatin1String(localModelEndpointKey)).value_or(QString());
}

void Prefs::setLocalModelEndpoint(const QString& value) {
    // The old value has to be read before the write, since no member remembers it. Absent and
    // empty count as the same state, so clearing an endpoint that was not set emits nothing.
    const QString before = localModelEndpoint();
    if (value.isEmpty())
        m_d.remove(QLatin1String(localModelEndpointKey));
    else
        m_d.setValue(QLatin1String(localModelEndpointKey), value);
    if (value != before)
        emit localModelEndpointChanged();
}

bool Prefs::autoCheckUpdates() const {
    return m_d.boolean(QLatin1String(autoCheckUpdatesKey));
}

void Prefs::setAutoCheckUpdates(bool value) {
    // This includes the registered default: saving true for the first time writes the store but
    // emits nothing, while saving false does emit.
    const bool before = autoCheckUpdates();
    m_d.setValue(QLatin1String(autoCheckUpdatesKey), value);
    if (value != before)
        emit autoCheckUpdatesChanged();
}

bool Prefs::remoteKeyboardAllowed() const {
    return m_d.boolean(QLatin1String(remoteKeyboardAllowedKey));
}

// No signal follows, so code that shows this setting has to read it again itself.
void Prefs::setRemoteKeyboardAllowed(bool value) {
    m_d.setValue(QLatin1String(remoteKeyboardAllowedKey), value);
}

QString Prefs::remoteKeyboardRestoreToken() const {
    return m_d.string(QLatin1String(remoteKeyboardRestoreTokenKey)).value_or(QString());
}

// Empty text removes the key instead of saving an empty token, and the getter then gives empty
// text again.
void Prefs::setRemoteKeyboardRestoreToken(const QString& value) {
    if (value.isEmpty())
        m_d.remove(QLatin1String(remoteKeyboardRestoreTokenKey));
    else
        m_d.setValue(QLatin1String(remoteKeyboardRestoreTokenKey), value);
}

// Accepts a valid date value as well as the ISO text that setLastUpdateCheck writes. An invalid
// date fails the string test next and gives no value, as other types do.
std::optional<QDateTime> Prefs::lastUpdateCheck() const {
    const QVariant value = m_d.value(QLatin1String(lastUpdateCheckKey));
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // The view passed to the parser only borrows these bytes, so the array has to stay alive until
    // parsing is done.
    const QByteArray text = value.toString().toUtf8();
    return recordjson::parseIsoDate(std::string_view(text.constData(), size_t(text.size())));
}

// Saved as text rather than as a date value, in the form the getter parses.
void Prefs::setLastUpdateCheck(const QDateTime& moment) {
    m_d.setValue(QLatin1String(lastUpdateCheckKey), recordjson::isoDate(moment));
}

std::optional<QString> Prefs::skippedUpdateVersion() const {
    return m_d.string(QLatin1String(skippedUpdateVersionKey));
}

void Prefs::setSkippedUpdateVersion(const QString& version) {
    m_d.setValue(QLatin1String(skippedUpdateVersionKey), version);
}

std::optional<QString> Prefs::miniRecorderOrigin() const {
    return m_d.string(QLatin1String(miniRecorderOriginKey));
}

void Prefs::setMiniRecorderOrigin(const QString& origin) {
    m_d.setValue(QLatin1String(miniRecorderOriginKey), origin);
}

std::optional<QString> Prefs::whisperModel() const {
    return m_d.string(QLatin1String(whisperModelKey));
}

// No id removes the key, which differs from an empty id: that would be saved as text and returned
// as a value.
void Prefs::setWhisperModel(const std::optional<QString>& id) {
    if (id)
        m_d.setValue(QLatin1String(whisperModelKey), *id);
    else
        m_d.remove(QLatin1String(whisperModelKey));
}

bool Prefs::modelAutoInstallStarted() const {
    return m_d.boolean(QLatin1String(modelAutoInstallStartedKey));
}

// This goes one way: the method takes no argument and can only record that the install was
// started.
void Prefs::setModelAutoInstallStarted() {
    m_d.setValue(QLatin1String(modelAutoInstallStartedKey), true);
}

// Looks at the stored value and not its type, so it can be true even where savedFnUsage finds no
// whole number. Use this one to ask whether anything was saved at all.
bool Prefs::hasSavedFnUsage() const {
    return m_d.storedValue(QLatin1String(savedFnUsageKey)).isValid();
}

std::optional<qint64> Prefs::savedFnUsage() const {
    return UserDefaults::wholeNumber(m_d.storedValue(QLatin1String(savedFnUsageKey)));
}

void Prefs::setSavedFnUsage(qint64 usage) {
    m_d.setValue(QLatin1String(savedFnUsageKey), usage);
}

void Prefs::removeSavedFnUsage() {
    m_d.remove(QLatin1String(savedFnUsageKey));
}

bool Prefs::focusOfferToRecord() const {
    return m_d.boolean(QLatin1String(focusOfferToRecordKey));
}

bool Prefs::focusStartAutomatically() const {
    return m_d.boolean(QLatin1String(focusStartAutomaticallyKey));
}

bool Prefs::focusMuteSounds() const {
    return m_d.boolean(QLatin1String(focusMuteSoundsKey));
}

// The switches are saved by three separate writes with no signal. The getters read the store, so
// they see each new value without a reload.
void Prefs::setFocusSwitches(bool offerToRecord, bool startAutomatically, bool muteSounds) {
    m_d.setValue(QLatin1String(focusOfferToRecordKey), offerToRecord);
    m_d.setValue(QLatin1String(focusStartAutomaticallyKey), startAutomatically);
    m_d.setValue(QLatin1String(focusMuteSoundsKey), muteSounds);
}

// Only a real Boolean counts. Converting would turn text such as "yes" into true, so any other
// type is treated as nothing saved.
std::optional<bool> Prefs::savedPlaySounds() const {
    const QVariant value = m_d.storedValue(QLatin1String(savedPlaySoundsKey));
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// Three states are kept apart: true, false and nothing saved. The last is expressed by removing
// the key, not by writing false.
void Prefs::setSavedPlaySounds(std::optional<bool> value) {
    if (value)
        m_d.setValue(QLatin1String(savedPlaySoundsKey), *value);
    else
        m_d.remove(QLatin1String(savedPlaySoundsKey));
}

// This setter and the similar ones below differ only in member, key and signal. The key must match
// the one the constructor registers and loads, or the choice would be saved but not found at the
// next start.
void Prefs::setHandsFreeDoubleTap(bool value) {
    setBool(m_handsFreeDoubleTap, value, "handsFreeDoubleTap", &Prefs::handsFreeDoubleTapChanged);
}

void Prefs::setReviewBeforeInsert(bool value) {
    setBool(m_reviewBeforeInsert, value, "reviewBeforeInsert", &Prefs::reviewBeforeInsertChanged);
}

void Prefs::setRemoveFillers(bool value) {
    setBool(m_removeFillers, value, "removeFillers", &Prefs::removeFillersChanged);
}

void Prefs::setSpokenPunctuation(bool value) {
    setBool(m_spokenPunctuation, value, "spokenPunctuation", &Prefs::spokenPunctuationChanged);
}

void Prefs::setNumbersAsFigures(bool value) {
    setBool(m_numbersAsFigures, value, "numbersAsFigures", &Prefs::numbersAsFiguresChanged);
}

void Prefs::setAppAwareFormatting(bool value) {
    setBool(m_appAwareFormatting, value, "appAwareFormatting", &Prefs::appAwareFormattingChanged);
}

void Prefs::setAiPolish(bool value) {
    setBool(m_aiPolish, value, "aiPolish", &Prefs::aiPolishChanged);
}

void Prefs::setSmartSpacing(bool value) {
    setBool(m_smartSpacing, value, "smartSpacing", &Prefs::smartSpacingChanged);
}

void Prefs::setRestoreClipboard(bool value) {
    setBool(m_restoreClipboard, value, "restoreClipboard", &Prefs::restoreClipboardChanged);
}

// This changes the live setting only; the value kept through setSavedPlaySounds is managed
// separately by its callers.
void Prefs::setPlaySounds(bool value) {
    setBool(m_playSounds, value, "playSounds", &Prefs::playSoundsChanged);
}

void Prefs::setShowLivePreview(bool value) {
    setBool(m_showLivePreview, value, "showLivePreview", &Prefs::showLivePreviewChanged);
}

void Prefs::setOfferMeetingRecording(bool value) {
    setBool(m_offerMeetingRecording, value, "offerMeetingRecording", &Prefs::offerMeetingRecordingChanged);
}

void Prefs::setSummarizeAutomatically(bool value) {
    setBool(m_summarizeAutomatically, value, "summarizeAutomatically", &Prefs::summarizeAutomaticallyChanged);
}

void Prefs::setKeepHistory(bool value) {
    setBool(m_keepHistory, value, "keepHistory", &Prefs::keepHistoryChanged);
}

// The registered default is false, so the setting reads as false until true is saved here.
void Prefs::setOnboarded(bool value) {
    setBool(m_onboarded, value, "onboarded", &Prefs::onboardedChanged);
}

void Prefs::setShowMiniRecorder(bool value) {
    setBool(m_showMiniRecorder, value, "showMiniRecorder", &Prefs::showMiniRecorderChanged);
}

void Prefs::setTellSpeakersApart(bool value) {
    setBool(m_tellSpeakersApart, value, "tellSpeakersApart", &Prefs::tellSpeakersApartChanged);
}

} // namespace talvo
