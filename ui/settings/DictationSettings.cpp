/*
 * Builds the form once, in the constructor, as four sections whose rows hold functions instead of
 * values. Reading a row asks Prefs, the language model or the model manager at that moment, and a
 * change made in a row goes straight to Prefs. The signals connected at the end make the tab read
 * its rows again when a setting or the set of speech models changes elsewhere.
 */
#include "ui/settings/DictationSettings.h"

#include "intelligence/OnDeviceAI.h"
#include "model/Prefs.h"
#include "speech/SpeechError.h"
#include "speechmodels/ModelManager.h"

namespace talvo {

namespace {

// Only the `available` state counts; every other state disables the polish toggle.
bool polishAvailable(LanguageModel& model) { return model.availability() == LanguageModel::Availability::available; }

} // namespace

// The position of each text ties it to a choice: the constructor hands this list to pickerRow()
// beside allSpeechEngineChoices(), so a new or moved choice needs its text at the same index.
QStringList DictationSettings::engineNames() {
    // The speech analyser has no engine of its own here: choosing it falls through to the classic one.
    return {QStringLiteral("Automatic (Whisper)"), QStringLiteral("Whisper large-v3 turbo — 99 languages"),
            QStringLiteral("Speech analyser — uses the classic recogniser on Linux"),
            QStringLiteral("Classic recogniser — English only")};
}

// Takes the answer as a flag and touches no service, so the text can be had without building a
// tab.
QString DictationSettings::engineNote(bool whisperModelInstalled) {
    return whisperModelInstalled
               ? QStringLiteral("All engines run on your computer. The first dictation after a Whisper model "
                                "loads may take a moment.")
               : QStringLiteral("Both engines run entirely on your computer.");
}

// The initialiser for the Menu-key row reads m_services.fnKey, which works because m_services is
// declared before m_fnKeyRow and is therefore filled first. The `services` parameter has been
// moved from by then, so the body uses the member. The row model is a child of the tab and is
// deleted with it.
DictationSettings::DictationSettings(Services services, QObject* parent)
    : SettingsTab(QStringLiteral("Dictation"), QStringLiteral("waveform"), parent), m_services(std::move(services)),
      m_fnKeyRow(new FnKeyRowModel(*m_services.fnKey, this)) {
    Prefs* prefs = m_services.prefs;

    // Built by walking allTriggerKeys(), the same list the picker gets, so name and key share an
    // index.
    QStringList keyNames;
    for (TriggerKey key : allTriggerKeys())
        keyNames << keyName(key);
    // Every pick writes the setting, the one already chosen too: that takes the key over (or gives it
    // back) again.
    const FormRow trigger = pickerRow(QStringLiteral("Hold to dictate"), allTriggerKeys(), keyNames, prefs,
                                      &Prefs::trigger, &Prefs::setTrigger);
    // The key names the component to place in the slot. The row is always part of the section and
    // is hidden while Menu is not the trigger, so the rows after it never shift.
    FormRow fnKeyRow = slotRow(QStringLiteral("fnKeyRow"));
    fnKeyRow.shown = [prefs] { return prefs->menuKeyTriggers(); };
    addSection(fixed(QStringLiteral("Key")),
               {trigger,
                toggleRow(QStringLiteral("Double-tap for hands-free"), prefs, &Prefs::handsFreeDoubleTap,
                          &Prefs::setHandsFreeDoubleTap),
                fnKeyRow});

    LanguageModel* model = m_services.languageModel;
    FormRow polish = toggleRow(QStringLiteral("Polish with a local language model"), prefs, &Prefs::aiPolish,
                               &Prefs::setAiPolish);
    // A stored "on" stays as it is while the model is away; the toggle only cannot be changed.
    polish.enabled = [model] { return polishAvailable(*model); };
    // The caption has no fixed text to be known by, so it gets a key of its own.
    FormRow reason = captionRow({});
    reason.key = QStringLiteral("polishReason");
    reason.dynamicText = [model] { return OnDeviceAI::availabilityReason(*model).value_or(QString()); };
    // Three cases: with the model available the caption is hidden; unavailable with a reason, it
    // shows that reason; unavailable without one, it stays hidden rather than leaving an empty
    // line, and the toggle above is still disabled.
    reason.shown = [model] { return !polishAvailable(*model) && OnDeviceAI::availabilityReason(*model).has_value(); };
    addSection(fixed(QStringLiteral("Writing")),
               {toggleRow(QStringLiteral("Remove filler words (um, uh)"), prefs, &Prefs::removeFillers,
                          &Prefs::setRemoveFillers),
                toggleRow(QStringLiteral("Spoken punctuation, emoji and “scratch that”"), prefs,
                          &Prefs::spokenPunctuation, &Prefs::setSpokenPunctuation),
                toggleRow(QStringLiteral("Write numbers as figures"), prefs, &Prefs::numbersAsFigures,
                          &Prefs::setNumbersAsFigures),
                toggleRow(QStringLiteral("Match the app (casual in chat, no capitals in code editors)"), prefs,
                          &Prefs::appAwareFormatting, &Prefs::setAppAwareFormatting),
                polish, reason,
                toggleRow(QStringLiteral("Review each dictation before it's typed"), prefs,
                          &Prefs::reviewBeforeInsert, &Prefs::setReviewBeforeInsert),
                toggleRow(QStringLiteral("Show words as you speak"), prefs, &Prefs::showLivePreview,
                          &Prefs::setShowLivePreview)});

    addSection(fixed(QStringLiteral("Typing")),
               {toggleRow(QStringLiteral("Add a space when continuing a sentence"), prefs, &Prefs::smartSpacing,
                          &Prefs::setSmartSpacing),
                toggleRow(QStringLiteral("Put the clipboard back after typing"), prefs, &Prefs::restoreClipboard,
                          &Prefs::setRestoreClipboard)});

    // Filled in by hand as a value row: it has no setter, so the language can be read here but not
    // changed.
    FormRow language;
    language.kind = FormRow::Kind::value;
    language.text = QStringLiteral("Language");
    language.key = language.text;
    language.value = [prefs] { return localeDisplayName(prefs->localeID()); };
    const FormRow engine = pickerRow(QStringLiteral("Engine"), allSpeechEngineChoices(), engineNames(), prefs,
                                     &Prefs::engine, &Prefs::setEngine);
    FormRow note = captionRow({});
    note.key = QStringLiteral("engineNote");
    ModelManager* models = m_services.models;
    // One installed model is enough to switch the note; which one it is does not matter.
    note.dynamicText = [models] { return engineNote(models->firstInstalledModelID().has_value()); };
    addSection(fixed(QStringLiteral("Speech")), {language, engine, note});

    // The loop needs all these member pointers to have one type, so a signal with other parameters
    // has to get its own refreshOn() call. A row added for another setting needs its signal here
    // too, or a change made elsewhere will not reach the row through these connections.
    for (auto signal : {&Prefs::triggerChanged, &Prefs::handsFreeDoubleTapChanged, &Prefs::removeFillersChanged,
                        &Prefs::spokenPunctuationChanged, &Prefs::numbersAsFiguresChanged,
                        &Prefs::appAwareFormattingChanged, &Prefs::aiPolishChanged, &Prefs::reviewBeforeInsertChanged,
                        &Prefs::showLivePreviewChanged, &Prefs::smartSpacingChanged, &Prefs::restoreClipboardChanged,
                        &Prefs::localeIDChanged, &Prefs::engineChanged})
        refreshOn(prefs, signal);
    // The engine note depends on the model manager, not on Prefs, so it needs this separate
    // connection.
    refreshOn(models, &ModelManager::statesChanged);
}

} // namespace talvo
