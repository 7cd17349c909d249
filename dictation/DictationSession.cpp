/*
 * Records speech, has it transcribed and cleaned up, then pastes the result or answers it as a
 * question. A session runs from begin, which starts the microphone and queues the recogniser's
 * start, through end, which queues finish, to the attached control, whose Delivery comes back
 * through deliver. The router joins the two halves: it takes audio from the first block, and the
 * recogniser appears in it as the sink once started, which is what finish waits for. A control
 * must be attached before begin, which uses it unchecked. After a wait, `self` is tested before
 * members are touched, because the object may have gone meanwhile.
 */
#include "dictation/DictationSession.h"

#include "audio/MicCapture.h"
#include "dictation/CleanupOptions.h"
#include "model/LanguageAssistant.h"
#include "dictation/TextInsertion.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/UserError.h"
#include "platform/SystemSounds.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

namespace talvo {

namespace {

const QString notFoundAnswer =
    QStringLiteral("I couldn't find anything about that in your meetings, notes or dictations.");

// Runs `work` on the main thread later; `self` is checked there, where the session lives.
template <typename Work> void onMainThread(const QPointer<DictationSession>& self, Work work) {
    // The application object is the receiver because the session may be destroyed before the call
    // runs. The calling thread merely copies the guarded pointer and does not look at the session
    // through it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, work = std::move(work)] {
            if (self)
                work(*self);
        },
        Qt::QueuedConnection);
}

} // namespace

DictationSession::DictationSession(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    Q_ASSERT(m_services.clock && m_services.wallClock && m_services.makeRecognizer && m_services.soundServer);
}

DictationSession::~DictationSession() {
    stopCapture();
}

void DictationSession::attach(SessionControl* control) {
    m_control = control;
}

bool DictationSession::isCurrent(const QUuid& session) const {
    // With no control attached no session is current, so callers that pass this test may use
    // m_control.
    return m_control && m_control->sessionID() == session;
}

void DictationSession::begin(bool handsFree) {
    Q_UNUSED(handsFree);
    Prefs& prefs = *m_services.prefs;
    Library& library = *m_services.library;
    // Copied now, so that work finishing late carries the identifier of this start and not the one
    // in force by then.
    const QUuid session = m_control->sessionID();

    if (prefs.playSounds() && m_services.sounds)
        m_services.sounds->play(QStringLiteral("Pop"));

    // The user's own words help the recogniser: written forms of the dictionary, then snippet triggers.
    QStringList vocabulary;
    for (const DictionaryEntry& entry : library.dictionary())
        vocabulary << entry.written;
    for (const Snippet& snippet : library.snippets())
        vocabulary << snippet.trigger;
    // Ownership is shared: the start in progress, m_starting and later the router each hold the
    // recogniser, so one of them letting go does not end it under another.
    std::shared_ptr<LiveTranscriber> recognizer =
        m_services.makeRecognizer(prefs.engine(), prefs.localeID(), vocabulary);

    // The same router serves successive sessions, so it is emptied before the new microphone can
    // push its first block.
    m_router->clear();
    discardClip(); // a clip an earlier session left behind
    m_clip = std::make_shared<DictationClip>(session, library.dictationAudioURL(), m_services.openClipFile);

    auto mic = std::make_unique<MicCapture>(m_services.soundServer);
    // The capture thread holds the router and the clip it started with, whatever the session does later.
    mic->onBuffer = [router = m_router, clip = m_clip](const AudioBlock& block) {
        router->push(block);
        clip->write(block);
    };
    const QPointer<DictationSession> self(this);
    mic->onLevel = [self, session](float level) {
        onMainThread(self, [level, session](DictationSession& s) { s.updateLevel(level, session); });
    };
    // The microphone stays in a local until it has started. On failure it is destroyed on return,
    // m_mic stays empty, and no recogniser start is queued.
    try {
        mic->start();
    } catch (const UserError& error) {
        const QString text = error.message();
        m_control->showMessage(text.isEmpty() ? QStringLiteral("Couldn't start the microphone.") : text);
        return;
    } catch (const std::exception&) {
        m_control->showMessage(QStringLiteral("Couldn't start the microphone."));
        return;
    }
    m_mic = std::move(mic);
    // Set before the start is queued, so that a very short dictation whose finish runs early can
    // still ask whether this recogniser is loading its model.
    m_starting = recognizer;
    const AudioFormat format = m_mic->format();
    // Runs from the event loop after begin has returned; audio is already reaching the router by
    // then. With `this` as context, the timer does not fire once the session is destroyed.
    QTimer::singleShot(0, this,
                       [this, recognizer, format, session] { startRecognizer(recognizer, format, session); });
}

QCoro::Task<> DictationSession::startRecognizer(std::shared_ptr<LiveTranscriber> recognizer,
                                                AudioFormat format, QUuid session) {
    const QPointer<DictationSession> self(this);
    auto onPartial = [self, session](const QString& text) {
        onMainThread(self, [text, session](DictationSession& s) { s.updatePartial(text, session); });
    };
    // The failure is kept instead of being reported in the handler, because the object and the
    // session must be checked first, whichever way the start ended.
    std::optional<QString> failure;
    try {
        co_await recognizer->start(format, onPartial);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // A newer begin may have stored its own recogniser here during the wait; that one must stay.
    if (self && m_starting == recognizer)
        m_starting.reset();
    // The session ended while the recogniser was starting. It was not yet in the router, so abort
    // could not reach it, and a successful start has to be cancelled here.
    if (!self || !self->isCurrent(session)) {
        if (!failure)
            recognizer->cancel();
        co_return;
    }
    if (!failure) {
        // From here finish finds the recogniser as the router's sink and stops polling.
        m_router->connect(std::move(recognizer));
        co_return;
    }
    stopCapture();
    // Showing a message changes the session identifier, so a finish still polling for this
    // recogniser gives up after its current sleep.
    m_control->showMessage(*failure);
}

void DictationSession::updateLevel(float level, const QUuid& session) {
    if (isCurrent(session))
        m_control->addLevel(level);
}

void DictationSession::updatePartial(const QString& text, const QUuid& session) {
    if (isCurrent(session))
        m_control->showPartial(text);
}

void DictationSession::stopCapture() {
    // The reset makes repeated calls harmless: end, abort, a failed start and the destructor may
    // each come here for the same microphone.
    if (m_mic) {
        m_mic->stop();
        m_mic.reset();
    }
}

void DictationSession::end(const QUuid& session, double duration) {
    // Capture stops before the clip is told to finish, so that the last blocks come first.
    stopCapture();
    // The encoder may still be catching up; the text must not wait for it.
    if (m_clip)
        m_clip->finishInBackground();
    if (m_services.prefs->playSounds() && m_services.sounds)
        m_services.sounds->play(QStringLiteral("Tink"));
    // Finishing may paste; the key event that stopped the session must not wait for it.
    QTimer::singleShot(0, this, [this, session, duration] { finish(session, duration); });
}

void DictationSession::abort() {
    stopCapture();
    discardClip();
    // The sink is fetched before the router is cleared, since it is reached through the router. A
    // recogniser still starting is not here; startRecognizer cancels it when its start returns.
    if (const auto sink = m_router->sink())
        sink->cancel();
    m_router->clear();
}

void DictationSession::discardClip() {
    if (!m_clip)
        return;
    m_clip->discard();
    m_clip.reset();
}

QCoro::Task<> DictationSession::finish(QUuid session, double duration) {
    const QPointer<DictationSession> self(this);
    MonotonicClock& clock = *m_services.clock;

    // The recogniser may still be starting: look at once, then every 0.1 s for at most 20 s. Time it spends
    // loading its model is not counted (up to a bound): a slow machine must not lose the dictation, whose
    // audio the router keeps meanwhile.
    std::shared_ptr<LiveTranscriber> sink = m_router->sink();
    // Kept separately because m_starting is reset as soon as the start ends.
    const std::shared_ptr<LiveTranscriber> starting = m_starting;
    int loadingWaits = 0;
    // A sink that is already there skips the loop without any sleep. Otherwise each 0.1 s sleep
    // adds to one of two counters: 200 ordinary polls make 20 s, and up to 1200 loading waits add
    // 120 s. A model that loads for 30 s uses 300 loading waits and still leaves the full 20 s.
    // Once the loading allowance is spent, further loading counts as ordinary polls, so the wait
    // ends after about 140 s.
    for (int polls = 0; !sink && polls < recognizerPolls;) {
        co_await clock.sleep(recognizerPoll);
        if (!self || !self->isCurrent(session))
            co_return;
        sink = m_router->sink();
        if (starting && starting->isLoadingModel() && loadingWaits < loadingPolls)
            ++loadingWaits;
        else
            ++polls;
    }
    // Needed when the loop did not run: the session may have been cancelled between end and this
    // queued call.
    if (!isCurrent(session))
        co_return;
    if (!sink) {
        m_control->showMessage(QStringLiteral("Speech recognition didn't start in time. Try again."));
        co_return;
    }

    const QString raw = (co_await sink->finish()).trimmed();
    // A cancelled session's router was cleared by the cancel and may serve the next session by now.
    if (!self || !self->isCurrent(session))
        co_return;
    m_router->clear();

    SessionControl& control = *m_control;
    if (raw.isEmpty()) {
        discardClip();
        control.showMessage(QStringLiteral("Didn't catch that"));
        co_return;
    }
    // Questions branch off before the user's clean-up options and polish apply; answerQuestion
    // cleans the raw text with its own fixed options.
    if (control.askMode()) {
        co_await answerQuestion(raw, session);
        co_return;
    }

    Prefs& prefs = *m_services.prefs;
    const auto target = control.targetApp();
    const AppCategory category = categoryForBundleID(target ? target->bundleID : std::nullopt);
    const std::optional<QString> language =
        m_services.detectedLanguage ? m_services.detectedLanguage(*sink) : std::nullopt;
    const TextCleaner::Options options =
        cleanupOptions(prefs, *m_services.library, category, language, m_services.hasInstalledWhisperModel,
                       m_services.isKnownWord);
    QString text = TextCleaner::clean(raw, options);

    if (prefs.aiPolish()) {
        text = co_await m_services.assistant->polish(text, prefs.appAwareFormatting() ? category
                                                                                      : AppCategory::general);
        if (!self || !self->isCurrent(session))
            co_return;
    }

    // Named: GCC 12 mishandles non-trivial temporaries inside a co_await expression.
    QCoro::Task<> finishing = control.reviewOrDeliver(text, raw, duration, prefs.reviewBeforeInsert());
    co_await std::move(finishing);
}

QCoro::Task<> DictationSession::deliver(Delivery delivery) {
    const QPointer<DictationSession> self(this);
    // The clip is taken now, like the rest of the delivery: a session started during the paste keeps its own.
    const std::shared_ptr<DictationClip> clip = std::exchange(m_clip, nullptr);
    const bool answer = delivery.answer;
    // Refers into `delivery`, which is a by-value parameter and so lives in the coroutine across
    // the paste.
    const std::optional<RunningApplication>& target = delivery.target;

    Prefs& prefs = *m_services.prefs;
    // Read before the paste, because the choice about the clip is also needed when the session is
    // gone afterwards.
    const bool keepHistory = prefs.keepHistory();
    if (!m_services.accessibilityGranted || m_services.accessibilityGranted()) {
        co_await m_services.inserter->insert(delivery.text, target, prefs.smartSpacing(),
                                             prefs.restoreClipboard());
        if (!self) {
            if (clip && (answer || !keepHistory))
                clip->discard();
            co_return;
        }
    } else {
        // Without permission the text is left on the clipboard for the user to paste, and the
        // history entry below is still made.
        m_services.inserter->copy(delivery.text);
        if (m_control)
            m_control->showMessage(QStringLiteral("Copied — allow Accessibility so Talvo can type for you"));
    }

    // Answers stay out of the history, so their recording goes too, whatever the setting.
    if (!keepHistory || answer) {
        if (clip)
            clip->discard();
        co_return;
    }
    Dictation dictation;
    dictation.id = QUuid::createUuid();
    dictation.date = m_services.wallClock->now();
    dictation.text = delivery.text;
    dictation.rawText = delivery.raw;
    if (target) {
        if (!target->name.isEmpty())
            dictation.appName = target->name;
        dictation.bundleID = target->bundleID;
    }
    dictation.duration = delivery.duration;
    if (clip) {
        // Closing comes before the question whether there is audio. A clip without any is
        // discarded and the entry is saved without an audio file.
        clip->close(); // complete before the history refers to it
        if (clip->hasAudio())
            dictation.audioFile = clip->fileName();
        else
            clip->discard();
    }
    m_services.library->addDictation(dictation);
}

QString DictationSession::withoutSourceMarkers(const QString& answer) {
    // Turns "See [1][3] now" into "See now": the first match takes the space before "[1]", the
    // second takes "[3]", and the space before "now" remains.
    static const QRegularExpression marker(QStringLiteral("\\s*\\[\\d+\\]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    if (!marker.isValid())
        return answer;
    return QString(answer).remove(marker);
}

QCoro::Task<> DictationSession::answerQuestion(QString raw, QUuid session) {
    const QPointer<DictationSession> self(this);
    LanguageAssistant& assistant = *m_services.assistant;
    const QString question = TextCleaner::clean(raw, TextCleaner::fullEnglishCleanup());
    m_control->showQuestion(question);

    const Library& library = *m_services.library;
    const QList<LanguageAssistant::Source> sources =
        assistant.searchLibrary(question, library.recordings(), library.dictations(), askSourceLimit);
    QString answer;
    // With no matching source the assistant is not asked, and the fixed sentence is the answer.
    if (sources.isEmpty()) {
        answer = notFoundAnswer;
    } else {
        bool failed = false;
        try {
            answer = co_await assistant.answer(question, sources);
        } catch (const std::exception&) {
            failed = true;
        }
        if (!self)
            co_return;
        // If the assistant fails, the answer is drawn from the same sources by extractiveAnswer,
        // so the user still gets a reply instead of an error.
        if (failed)
            answer = assistant.extractiveAnswer(question, sources);
    }
    if (!isCurrent(session))
        co_return;

    // The first form keeps the source markers for display; the second, without them, is what gets
    // pasted.
    m_control->showAnswer(answer, withoutSourceMarkers(answer));
}

} // namespace talvo
