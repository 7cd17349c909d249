// Write-ups of meetings and voice notes against a scripted chat server on 127.0.0.1: the exact
// instructions and prompts, their order, and which piece falls back when a call fails.

#include "fakes/ChatModelRig.h"
#include "textcleaner/TextCleaner.h"
#include "fakes/FakeChatServer.h"
#include "fakes/StubLanguageModel.h"
#include "intelligence/AIWriter.h"
#include "intelligence/LocalLanguageModel.h"
#include "model/Prefs.h"
#include "model/TextUnits.h"
#include "model/UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace talvo;
using fakes::FakeChatServer;
using Availability = LanguageModel::Availability;

namespace {

// The instruction texts down to the to-do one are compared whole with what the server receives, so
// any change of wording in AIWriter has to be made here too, down to spaces and full stops.
const QString summaryInstructions =
    u"You summarize meetings. Write 2 to 4 plain sentences covering the purpose, "
    u"main points and decisions. No preamble, no bullet points."_qs;
const QString actionInstructions =
    u"You extract action items from meeting notes. List each one on its own line starting with \"- \". "
    u"Include who owns it if that was said. If there are none, reply NONE."_qs;
const QString mailInstructions =
    u"You draft a short, friendly follow-up email after a meeting: a one-line thank you, a brief recap and "
    u"the next steps. Start with \"Subject:\" on the first line. Don't invent names, dates or facts."_qs;
const QString titleInstructions =
    u"Write a title of at most 6 words for this voice note. Reply with the title "
    u"only, no quotes or punctuation at the end."_qs;
const QString bodyInstructions =
    u"Turn this spoken voice note into a clear written note. Keep every idea and the speaker's voice; fix "
    u"grammar, remove filler and repetition, and use short paragraphs. Return only the note."_qs;
const QString highlightInstructions = u"List the 1 to 4 most important ideas in this note, each on its own "
                                      u"line starting with \"- \". Reply with the list only."_qs;
const QString todoInstructions = u"List any to-dos the speaker mentions, each on its own line starting with "
                                 u"\"- \". If there are none, reply NONE."_qs;
// The reason AIWriter is expected to put in parentheses inside its own message when a call got a
// scripted HTTP 500. Meetings and voice notes wrap it in different sentences, so only this part is
// shared.
const QString serverFailure = u"the local language model answered with HTTP status 500"_qs;

// `context` goes in last because chained arg() calls would otherwise replace place markers found
// inside an earlier value. For the first of two meeting parts the text reads "in this part (1 of
// 2) of a meeting".
QString chunkInstructions(int i, int n, const QString& context) {
    return u"Write concise bullet notes of the key points, decisions and action items in this part (%1 of "
           u"%2) of %3. Keep names and numbers."_qs.arg(i)
               .arg(n)
               .arg(context);
}

QString repeated(const QString& piece, qsizetype times) {
    QString out;
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

// n words in sentences of five, each sentence starting with a capital: "W1 w2 w3 w4 w5. W6 …".
QString sentencesOfWords(int n) {
    // The end of the text is tested before the end of a sentence, so a count that is a multiple of
    // five gets no trailing space. For n = 7 the result is "W1 w2 w3 w4 w5. W6 w7.", which is
    // seven words in two sentences.
    QString out;
    for (int i = 1; i <= n; ++i) {
        out += (i % 5 == 1 ? u"W"_qs : u"w"_qs) + QString::number(i);
        out += i == n ? u"."_qs : (i % 5 == 0 ? u". "_qs : u" "_qs);
    }
    return out;
}

// The path is built from the source folder fixed at compile time, so tests can run from any
// working directory. A file that can't be opened gives an empty string, which is why the fixture
// tests check their transcript for emptiness first: two missing texts must not be compared as if
// they were results.
QString readFixture(const QString& name) {
    QFile file(QStringLiteral(TALVO_SOURCE_DIR "/tests/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Each item ends with its own line feed, so an empty list adds nothing and the heading that
// follows in rendered() stays in place.
QString listed(const QStringList& items) {
    QString out;
    for (const QString& item : items)
        out += u"- "_qs + item + u'\n';
    return out;
}

// The layout is the format of the .expected fixture, blank lines and final line feed included, so
// a change here means changing that file as well. A missing value prints "(none)" while an empty
// one prints an empty line, which keeps the two apart in a comparison.
QString rendered(const AIWriter::MeetingNotes& notes) {
    return u"summary:\n"_qs + notes.summary.value_or(u"(none)"_qs) + u"\n\ntasks:\n"_qs +
           listed(notes.tasks) + u"\nfollow-up:\n"_qs + notes.followUp.value_or(u"(none)"_qs) +
           u"\n\nerror:\n"_qs + notes.error.value_or(u"(none)"_qs) + u'\n';
}

// Putting the whole note into one string lets a single comparison cover all five fields and shows
// the difference as text when it fails. Title and body are plain strings, so only the error can
// print "(none)".
QString rendered(const AIWriter::VoiceNote& note) {
    return u"title:\n"_qs + note.title + u"\n\nbody:\n"_qs + note.body + u"\n\nhighlights:\n"_qs +
           listed(note.highlights) + u"\ntasks:\n"_qs + listed(note.tasks) + u"\nerror:\n"_qs +
           note.error.value_or(u"(none)"_qs) + u'\n';
}

// The cleaning a write-up is expected to get when no model writes it. The tests run TextCleaner
// with these options and compare the outcome with AIWriter's, so the options have to match the
// ones used there.
TextCleaner::Options writeUpCleaning() {
    TextCleaner::Options options;
    options.removeFillers = true;
    options.spokenPunctuation = true;
    options.numbersAsFigures = true;
    options.category = AppCategory::general;
    options.language = u"en"_qs;
    return options;
}

// One chat request as the server received it: the first message is taken as the instructions and
// the second as the prompt.
struct Exchange {
    QString instructions;
    QString prompt;
};

} // namespace

// Most tests follow one path: script() queues the server's replies, a write-up runs to its end,
// and exchanges() shows what was asked and in which order. Qt Test calls init() and cleanup()
// around each data row as well as each plain test, so queued replies that a row leaves unused
// don't reach the next one.
class TestAIWriter : public QObject {
    Q_OBJECT

    std::unique_ptr<fakes::ChatModelRig> m_rig;
    // Both pointers borrow from m_rig and are valid only between init() and cleanup().
    FakeChatServer* m_server = nullptr;
    LocalLanguageModel* m_model = nullptr;

    // One scripted reply per call; nothing stands for a failed call (HTTP 500).
    void script(const QList<std::optional<QString>>& replies) {
        // Replies are matched to calls by position alone, so the list has to follow the order in
        // which AIWriter asks. A meeting in two parts takes part 1, part 2, summary, action items,
        // e-mail; a nullopt in third place makes the summary call fail.
        for (const std::optional<QString>& reply : replies)
            m_server->enqueueChat(reply ? FakeChatServer::chat(*reply)
                                        : FakeChatServer::Reply{500, "{}", 0, false, {}});
    }

    // Requests come back in the order they were recorded, including those answered with an error,
    // so the size also counts failed calls. A request that lacks a message gives empty strings
    // here, since QJsonArray::at() returns an undefined value past the end, and the comparison
    // then fails without a crash.
    QList<Exchange> exchanges() const {
        QList<Exchange> out;
        for (const FakeChatServer::Request& request : m_server->chatRequests()) {
            const QJsonArray messages =
                QJsonDocument::fromJson(request.body).object().value(u"messages").toArray();
            out.append({messages.at(0).toObject().value(u"content").toString(),
                        messages.at(1).toObject().value(u"content").toString()});
        }
        return out;
    }

    // waitFor() runs an event loop until the coroutine has finished, which lets the fake server
    // answer from within this process. It also means the arguments passed by reference outlive the
    // coroutine that uses them.
    AIWriter::MeetingNotes meeting(const QString& transcript, const QString& title, LanguageModel& model) {
        return QCoro::waitFor(AIWriter::meetingNotes(transcript, title, model));
    }
    AIWriter::VoiceNote voice(const QString& transcript, LanguageModel& model) {
        return QCoro::waitFor(AIWriter::voiceNote(transcript, model));
    }
    // The note as it comes out with no model at all, used as the expected value wherever a
    // fallback should give the same result. The local stub can be dropped on return because
    // voice() has already run the coroutine to its end.
    AIWriter::VoiceNote plainVoice(const QString& transcript) {
        StubLanguageModel none;
        none.state = Availability::otherReason;
        return voice(transcript, none);
    }

    // A meeting whose flat text has no line feed and makes two chunks: 7000 characters and the rest.
    static QString twoChunkMeeting() {
        // The first line carries a cue phrase ("We need to"), so the fallback finds exactly one
        // to-do. Flattened, it is 40 characters, a space and 300 sentences of 25 characters less
        // the trimmed last space: 40 + 1 + 7499 = 7540, so the parts are 7000 and 540 characters
        // long.
        return u"You: We need to send the budget report today.\nThem: "_qs +
               repeated(u"Plans look fine overall. "_qs, 300).trimmed();
    }
    static QString twoChunkFlat() { return AIWriter::flatten(twoChunkMeeting()); }

private slots:
    void init() {
        m_rig = std::make_unique<fakes::ChatModelRig>(std::chrono::milliseconds(30000));
        m_server = &m_rig->server;
        m_model = m_rig->model.get();
        // A failed QVERIFY returns from init() at once, so the model is connected only to a server
        // that is listening.
        QVERIFY(m_server->listen());
        QVERIFY(m_rig->connectModel());
    }
    void cleanup() {
        // The borrowed pointers are cleared before the rig that owns their targets is destroyed.
        m_server = nullptr;
        m_model = nullptr;
        m_rig.reset();
    }

    void meetingWordThreshold_data() {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("requests");
        // The limit lies between these two rows. The longer transcript still fits in one part, so
        // its three requests are summary, action items and e-mail, with no calls for notes.
        QTest::newRow("29 words: cleaned, no model call") << 29 << 0;
        QTest::newRow("30 words: the model writes it") << 30 << 3;
    }
    void meetingWordThreshold() {
        QFETCH(int, words);
        QFETCH(int, requests);
        // "um" is a filler the clean-up removes; it counts as a word.
        QString transcript = u"You: um"_qs;
        // The loop starts at 2 because "um" is the first word. Word 15 opens a second speaker's
        // line, so the 29-word row holds 31 tokens with "You:" and "Them:". It must still stay
        // below the limit, which shows that speaker labels aren't counted.
        for (int i = 2; i <= words; ++i)
            transcript += (i == 15 ? u"\nThem: w"_qs : u" w"_qs) + QString::number(i);
        // Replies are queued for the short row too: a call that shouldn't happen is then answered
        // normally and shows up in the request count.
        script({u"Summary."_qs, u"- Task one"_qs, u"Subject: Hi"_qs});

        const AIWriter::MeetingNotes notes = meeting(transcript, u"Sync"_qs, *m_model);
        QCOMPARE(exchanges().size(), requests);
        QVERIFY(!notes.error);
        if (requests == 0) {
            const QString cleaned = TextCleaner::clean(AIWriter::flatten(transcript), writeUpCleaning());
            // Makes sure the expected text really was cleaned, so that the next comparison can't
            // pass on raw text.
            QVERIFY(!cleaned.contains(u"um"_qs));
            QCOMPARE(notes.summary, cleaned);
            QCOMPARE(notes.tasks, QStringList{});
            QCOMPARE(notes.followUp, AIWriter::followUpTemplate(u"Sync"_qs, cleaned, {}));
        } else {
            QCOMPARE(notes.summary, u"Summary."_qs);
            QCOMPARE(notes.tasks, QStringList{u"Task one"_qs});
            QCOMPARE(notes.followUp, u"Subject: Hi"_qs);
        }
    }

    void meetingCallsInOrder() {
        const QString flat = twoChunkFlat();
        // Guards the assumption of the two-part tests: above 7000 characters and below 14,000. The
        // text is plain ASCII, so left() and mid() below cut at the same places as a count of
        // characters would.
        QCOMPARE(text::graphemeCount(flat), 7540);
        // The action items come back numbered in two styles, "1." and "2)", and both markers have
        // to be gone from the tasks.
        script({u"notes one"_qs, u"notes two"_qs, u"The plan holds."_qs,
                u"1. Ana books the room\n2) Bo sends it"_qs, u"Subject: Thanks"_qs});

        const AIWriter::MeetingNotes notes = meeting(twoChunkMeeting(), u"Budget"_qs, *m_model);
        const QList<Exchange> sent = exchanges();
        QCOMPARE(sent.size(), 5);
        QCOMPARE(sent[0].instructions, chunkInstructions(1, 2, u"a meeting"_qs));
        // The cut falls at exactly 7000 characters, here in the middle of the word "look", so a
        // change that moved it to a word or sentence boundary would fail this test.
        QCOMPARE(sent[0].prompt, flat.left(7000));
        QCOMPARE(sent[1].instructions, chunkInstructions(2, 2, u"a meeting"_qs));
        QCOMPARE(sent[1].prompt, flat.mid(7000));
        QCOMPARE(sent[2].instructions, summaryInstructions);
        QCOMPARE(sent[2].prompt, u"notes one\nnotes two"_qs);
        QCOMPARE(sent[3].instructions, actionInstructions);
        QCOMPARE(sent[3].prompt, u"notes one\nnotes two"_qs);
        QCOMPARE(sent[4].instructions, mailInstructions);
        // The e-mail prompt alone carries the title; the summary and action item prompts are the
        // joined notes and nothing else.
        QCOMPARE(sent[4].prompt, u"Meeting: Budget\n\nnotes one\nnotes two"_qs);

        QCOMPARE(notes.summary, u"The plan holds."_qs);
        QCOMPARE(notes.tasks, (QStringList{u"Ana books the room"_qs, u"Bo sends it"_qs}));
        QCOMPARE(notes.followUp, u"Subject: Thanks"_qs);
        QVERIFY(!notes.error);
    }

    void meetingFailureAtEachCall_data() {
        QTest::addColumn<int>("failing"); // the call that fails, counted from 0; -1: none
        QTest::addColumn<int>("requests");
        QTest::newRow("none") << -1 << 5;
        QTest::newRow("first chunk") << 0 << 5;
        QTest::newRow("second chunk") << 1 << 5;
        // The summary decides for the whole meeting: when it fails, the action item and e-mail
        // calls are skipped, leaving 2 + 1 = 3 requests. A failure anywhere else still leads to
        // all five.
        QTest::newRow("summary: nothing more is asked") << 2 << 3;
        QTest::newRow("action items") << 3 << 5;
        QTest::newRow("e-mail") << 4 << 5;
    }
    void meetingFailureAtEachCall() {
        QFETCH(int, failing);
        QFETCH(int, requests);
        QList<std::optional<QString>> replies{u"notes one"_qs, u"notes two"_qs, u"The plan holds."_qs,
                                              u"- Ana books the room"_qs, u"Subject: Thanks"_qs};
        if (failing >= 0)
            replies[failing] = std::nullopt;
        script(replies);

        const AIWriter::MeetingNotes notes = meeting(twoChunkMeeting(), u"Budget"_qs, *m_model);
        const QList<Exchange> sent = exchanges();
        QCOMPARE(sent.size(), requests);

        const QString flat = twoChunkFlat();
        // The to-do found by its cue phrase in the transcript, without its full stop. It is
        // expected whenever the model's own list can't be had.
        const QStringList cueTasks{u"We need to send the budget report today"_qs};
        const QString keyText =
            u"Plans look fine overall. Plans look fine overall. Plans look fine overall."_qs;
        const QStringList modelTasks{u"Ana books the room"_qs};
        // A part whose call failed is represented by its own first 1500 characters. The second
        // part has only 540, so mid() returns all of it.
        const QString first = failing == 0 ? flat.left(1500) : u"notes one"_qs;
        const QString second = failing == 1 ? flat.mid(7000, 1500) : u"notes two"_qs;
        QCOMPARE(sent[2].prompt, first + u'\n' + second);

        // With no summary the whole result comes from the plain path, even though two more good
        // replies are still queued, and the error gives the reason. The template e-mail is built
        // from the same key sentences and to-do.
        if (failing == 2) {
            QCOMPARE(notes.summary, keyText);
            QCOMPARE(notes.tasks, cueTasks);
            QCOMPARE(notes.followUp, AIWriter::followUpTemplate(u"Budget"_qs, keyText, cueTasks));
            QCOMPARE(notes.error, u"The local language model couldn't write this ("_qs + serverFailure +
                                      u"). Showing the key sentences instead."_qs);
            return;
        }
        // Failures in a part, the action items or the e-mail are made good piece by piece and not
        // reported to the user.
        QVERIFY(!notes.error);
        QCOMPARE(notes.summary, u"The plan holds."_qs);
        const QStringList tasks = failing == 3 ? cueTasks : modelTasks;
        QCOMPARE(notes.tasks, tasks);
        // The template is filled with the model's summary and task list, so a failed e-mail
        // doesn't discard the pieces that succeeded.
        QCOMPARE(notes.followUp, failing == 4
                                     ? AIWriter::followUpTemplate(u"Budget"_qs, u"The plan holds."_qs, tasks)
                                     : u"Subject: Thanks"_qs);
    }

    void actionItemsNone_data() {
        QTest::addColumn<QString>("reply");
        QTest::newRow("NONE") << u"NONE"_qs;
        QTest::newRow("lower case after line breaks") << u"\n\n  none"_qs;
        QTest::newRow("with a period") << u"None."_qs;
    }
    void actionItemsNone() {
        QFETCH(QString, reply);
        // The e-mail call fails on purpose, because the template then shows which task list was
        // passed on. The transcript does contain a cue phrase, so mistaking NONE for a failed call
        // would bring back "We need to send the budget report today".
        script({u"notes one"_qs, u"notes two"_qs, u"The plan holds."_qs, reply, std::nullopt});
        const AIWriter::MeetingNotes notes = meeting(twoChunkMeeting(), u"Budget"_qs, *m_model);
        QCOMPARE(notes.tasks, QStringList{}); // not the cue-phrase to-dos
        // The template e-mail is built from the model's (empty) list.
        QCOMPARE(notes.followUp, AIWriter::followUpTemplate(u"Budget"_qs, u"The plan holds."_qs, {}));
    }

    void chunkedNotesCalls_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("firstFails");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("notes");
        const QString a7000 = repeated(u"a"_qs, 7000);
        // The limit is inclusive: at 7000 characters the text is returned as it is, without a
        // request.
        QTest::newRow("7000 characters: the text itself") << a7000 << false << 0 << a7000;
        QTest::newRow("7001 characters: two parts") << a7000 + u"b"_qs << false << 2 << u"n1\nn2"_qs;
        const QString emoji = u"\U0001F600"_qs;
        // An emoji is one character but two UTF-16 code units, so 7000 of them make 14,000 units.
        // Counting with QString::size() would split this text; counting graphemes leaves it whole.
        QTest::newRow("7000 emoji: the text itself")
            << repeated(emoji, 7000) << false << 0 << repeated(emoji, 7000);
        // The kept beginning is measured in characters too: 1500 emoji are 3000 code units, and a
        // cut by units would keep only 750.
        QTest::newRow("failed part keeps its first 1500 characters")
            << repeated(emoji, 7001) << true << 2 << repeated(emoji, 1500) + u"\nn2"_qs;
    }
    void chunkedNotesCalls() {
        QFETCH(QString, text);
        QFETCH(bool, firstFails);
        QFETCH(int, requests);
        QFETCH(QString, notes);
        script({firstFails ? std::nullopt : std::optional<QString>(u"n1"_qs), u"n2"_qs});
        QCOMPARE(QCoro::waitFor(AIWriter::chunkedNotes(text, u"a voice note"_qs, 7000, *m_model)), notes);
        const QList<Exchange> sent = exchanges();
        QCOMPARE(sent.size(), requests);
        if (requests == 2) {
            QCOMPARE(sent[0].instructions, chunkInstructions(1, 2, u"a voice note"_qs));
            QCOMPARE(text::graphemeCount(sent[0].prompt), 7000);
            QCOMPARE(sent[1].instructions, chunkInstructions(2, 2, u"a voice note"_qs));
            QCOMPARE(text::graphemeCount(sent[1].prompt), 1);
            // The parts put together must give the text again, with nothing dropped, repeated or
            // trimmed at the cut.
            QCOMPARE(sent[0].prompt + sent[1].prompt, text);
        }
    }

    void meetingFixtureWithoutModel() {
        const QString transcript = readFixture(u"writeup-meeting.txt"_qs);
        QVERIFY(!transcript.isEmpty());
        StubLanguageModel none;
        // The tests without a model use different reasons (not ready, unsupported, other), and
        // each must lead to the plain path with no exchange.
        none.state = Availability::modelNotReady;
        const AIWriter::MeetingNotes notes = meeting(transcript, u"Billing launch"_qs, none);
        QCOMPARE(none.exchanges, 0);
        QCOMPARE(rendered(notes), readFixture(u"writeup-meeting.expected"_qs));
    }

    void voiceNoteFixtureWithoutModel() {
        const QString transcript = readFixture(u"writeup-voicenote.txt"_qs).trimmed();
        QVERIFY(!transcript.isEmpty());
        StubLanguageModel none;
        none.state = Availability::systemUnsupported;
        const AIWriter::VoiceNote note = voice(transcript, none);
        QCOMPARE(none.exchanges, 0);
        QCOMPARE(rendered(note), readFixture(u"writeup-voicenote.expected"_qs));
    }

    void voiceNoteWordThreshold_data() {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("requests");
        QTest::newRow("8 words: plain, no model call") << 8 << 0;
        // Four requests stand for title, body, highlights and to-dos; a text this short needs no
        // notes made first.
        QTest::newRow("9 words: the model writes it") << 9 << 4;
    }
    void voiceNoteWordThreshold() {
        QFETCH(int, words);
        QFETCH(int, requests);
        const QString transcript = sentencesOfWords(words);
        script({u"Title"_qs, u"Body"_qs, u"- idea"_qs, u"- todo"_qs});
        const AIWriter::VoiceNote note = voice(transcript, *m_model);
        QCOMPARE(exchanges().size(), requests);
        QVERIFY(!note.error);
        if (requests == 0)
            QCOMPARE(rendered(note), rendered(plainVoice(transcript)));
        else
            QCOMPARE(rendered(note),
                     rendered(AIWriter::VoiceNote{u"Title"_qs, u"Body"_qs, {u"idea"_qs}, {u"todo"_qs}, {}}));
    }

    // Just after start the model has not been asked yet: a write-up waits for that first answer (no
    // longer than the probe may take) instead of falling back at once.
    void firstWriteUpAfterStart_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("usesModel");
        // The status and delay belong to the reply to the probe, not to the chat calls. The last
        // row answers after 4000 ms, twice the limit of 2000 ms set below, so the write-up has to
        // give up on the model first.
        QTest::newRow("the server answers at once") << 200 << 0 << true;
        QTest::newRow("the server answers after a second") << 200 << 1000 << true;
        QTest::newRow("the server is still loading its model") << 503 << 0 << false;
        QTest::newRow("no answer within the probe's limit") << 200 << 4000 << false;
    }
    void firstWriteUpAfterStart() {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(bool, usesModel);
        FakeChatServer::Reply models = FakeChatServer::models(u"test-model"_qs, delayMs);
        // Only the status is changed, so the 503 row still sends a valid list of models in its
        // body and must be turned down for the status alone.
        models.status = status;
        m_server->setModelsReply(models);
        QTemporaryDir dir;
        // Locals are destroyed in reverse order, so the model goes before the preferences and
        // settings it is built on, and the folder of the settings file goes last.
        UserDefaults defaults(dir.filePath(u"Talvo.json"_qs));
        defaults.setValue(QLatin1String(LocalLanguageModel::endpointKey), m_server->endpoint());
        Prefs prefs(defaults, u"en_US"_qs);
        LocalLanguageModel started(prefs); // as at start: configured, never asked
        started.setProbeTimeout(std::chrono::milliseconds(2000));
        script({u"Title"_qs, u"Body"_qs, u"- idea"_qs, u"- todo"_qs});
        // Twenty words are well above the limit of eight, so whether the model gets used depends
        // on the probe alone.
        const QString transcript = sentencesOfWords(20);
        QElapsedTimer took;
        took.start();
        const AIWriter::VoiceNote note = voice(transcript, started);
        // The slow server would answer only at 4000 ms, so finishing earlier proves that the
        // probe's limit ended the wait.
        QVERIFY2(took.elapsed() < 4000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(exchanges().size(), usesModel ? 4 : 0);
        QCOMPARE(rendered(note),
                 usesModel ? rendered(AIWriter::VoiceNote{u"Title"_qs, u"Body"_qs, {u"idea"_qs}, {u"todo"_qs}, {}})
                           : rendered(plainVoice(transcript)));
    }

    void voiceNoteCallsInOrder() {
        const QString transcript =
            repeated(u"We should plant more beans. "_qs, 400).trimmed(); // 11,199 characters
        // At 11,199 characters the transcript is over both limits: it is split into parts of 7000
        // and 4199, and it is too long for the body to be written from the transcript itself. All
        // four later prompts are therefore the joined notes.
        script({u"n1"_qs, u"n2"_qs, u"Beans"_qs, u"Plant beans."_qs, u"- beans"_qs, u"- plant"_qs});
        const AIWriter::VoiceNote note = voice(transcript, *m_model);
        const QList<Exchange> sent = exchanges();
        QCOMPARE(sent.size(), 6);
        QCOMPARE(sent[0].instructions, chunkInstructions(1, 2, u"a voice note"_qs));
        QCOMPARE(sent[1].instructions, chunkInstructions(2, 2, u"a voice note"_qs));
        const QList<QPair<QString, QString>> rest{{titleInstructions, u"n1\nn2"_qs},
                                                  {bodyInstructions, u"n1\nn2"_qs},
                                                  {highlightInstructions, u"n1\nn2"_qs},
                                                  {todoInstructions, u"n1\nn2"_qs}};
        for (qsizetype i = 0; i < rest.size(); ++i) {
            QCOMPARE(sent[i + 2].instructions, rest[i].first);
            QCOMPARE(sent[i + 2].prompt, rest[i].second);
        }
        QCOMPARE(rendered(note), rendered(AIWriter::VoiceNote{
                                     u"Beans"_qs, u"Plant beans."_qs, {u"beans"_qs}, {u"plant"_qs}, {}}));
    }

    void voiceNoteBodySource_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<bool>("fromTranscript");
        const QString words = repeated(u"abcd "_qs, 1800); // 9000 characters
        // The ninth thousand is completed by a trailing space, so the two rows differ by that
        // space only. It counts, which means the length is taken before any trimming.
        QTest::newRow("8999 characters: from the transcript") << words.left(8999) << true;
        QTest::newRow("9000 characters: from the notes") << words << false;
        const QString emoji = repeated(u"\U0001F600 "_qs, 4500); // 9000 characters, 13,500 code units
        // Here 8999 characters are 13,499 code units. A length in code units would be over the
        // limit and wrongly send the notes.
        QTest::newRow("8999 emoji and spaces: from the transcript")
            << text::leftGraphemes(emoji, 8999) << true;
        QTest::newRow("9000 emoji and spaces: from the notes") << emoji << false;
    }
    void voiceNoteBodySource() {
        QFETCH(QString, transcript);
        QFETCH(bool, fromTranscript);
        script({u"n1"_qs, u"n2"_qs, u"Title"_qs, u"Body"_qs, u"- idea"_qs, u"NONE"_qs});
        voice(transcript, *m_model);
        const QList<Exchange> sent = exchanges();
        QCOMPARE(sent.size(), 6);
        // Both lengths exceed 7000, so two calls for notes and the title come first and the body
        // is the fourth request, index 3.
        QCOMPARE(sent[3].instructions, bodyInstructions);
        QCOMPARE(sent[3].prompt, fromTranscript ? transcript : u"n1\nn2"_qs);
    }

    void voiceNoteFailureAtEachCall_data() {
        QTest::addColumn<int>("failing"); // 0 title, 1 body, 2 highlights, 3 to-dos
        QTest::addColumn<int>("requests");
        // The title is asked for first and decides for the whole note, as the summary does for a
        // meeting.
        QTest::newRow("title: plain results and nothing more asked") << 0 << 1;
        QTest::newRow("body") << 1 << 4;
        QTest::newRow("highlights") << 2 << 4;
        QTest::newRow("to-dos") << 3 << 4;
    }
    void voiceNoteFailureAtEachCall() {
        QFETCH(int, failing);
        QFETCH(int, requests);
        const QString transcript = readFixture(u"writeup-voicenote.txt"_qs).trimmed();
        QList<std::optional<QString>> replies{u"\u201CGarden plans.\u201D"_qs, u"The garden note."_qs,
                                              u"- Beans need sun"_qs, u"- Move planters"_qs};
        replies[failing] = std::nullopt;
        script(replies);

        const AIWriter::VoiceNote note = voice(transcript, *m_model);
        QCOMPARE(exchanges().size(), requests);
        const AIWriter::VoiceNote plain = plainVoice(transcript);
        // The fallback lists must hold something, or a result that lost them would look the same
        // as one that fell back correctly.
        QVERIFY(!plain.highlights.isEmpty());
        QVERIFY(!plain.tasks.isEmpty());
        if (failing == 0) {
            AIWriter::VoiceNote expected = plain;
            // The plain note is expected unchanged apart from the error, which has no sentence
            // about key sentences as the one for meetings does.
            expected.error = u"The local language model couldn't write this ("_qs + serverFailure + u")."_qs;
            QCOMPARE(rendered(note), rendered(expected));
            return;
        }
        QVERIFY(!note.error);
        QCOMPARE(note.title, u"Garden plans"_qs);
        QCOMPARE(note.body, failing == 1 ? plain.body : u"The garden note."_qs);
        QCOMPARE(note.highlights, failing == 2 ? plain.highlights : QStringList{u"Beans need sun"_qs});
        QCOMPARE(note.tasks, failing == 3 ? plain.tasks : QStringList{u"Move planters"_qs});
    }

    void voiceNoteListsNone() {
        // NONE counts as an empty list for highlights as well, although their instructions don't
        // offer it, and a leading space or a full stop doesn't matter.
        script({u"Garden"_qs, u"Body"_qs, u"NONE"_qs, u" none."_qs});
        const AIWriter::VoiceNote note = voice(readFixture(u"writeup-voicenote.txt"_qs), *m_model);
        QCOMPARE(note.highlights, QStringList{});
        QCOMPARE(note.tasks, QStringList{}); // not the cue-phrase to-dos
    }

    void voiceNoteModelTitle_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("title");
        QTest::newRow("curly quotes") << u"\u201CGarden plans\u201D"_qs << u"Garden plans"_qs;
        QTest::newRow("straight quotes, hash and period") << u"\"# Garden plans.\""_qs << u"Garden plans"_qs;
        // White space is trimmed after the quotes are gone; trimming only before would leave the
        // line feed at the end of the title.
        QTest::newRow("line feed inside the quotes") << u"\"Garden\n\""_qs << u"Garden"_qs;
        QTest::newRow("other punctuation stays") << u"Plans: 2026!"_qs << u"Plans: 2026!"_qs;
        QTest::newRow("single quotes stay") << u"'Garden'"_qs << u"'Garden'"_qs;
        // Nothing is left of this reply, and the title stays empty: the call succeeded, so neither
        // the plain title nor an error takes its place.
        QTest::newRow("only quotes, periods and hashes: empty") << u"\"#.\u201C\u201D..\""_qs << QString();
    }
    void voiceNoteModelTitle() {
        QFETCH(QString, reply);
        QFETCH(QString, title);
        script({reply, u"Body"_qs, u"- a"_qs, u"- b"_qs});
        const AIWriter::VoiceNote note = voice(readFixture(u"writeup-voicenote.txt"_qs), *m_model);
        QCOMPARE(note.title, title);
        QVERIFY(!note.error);
    }

    void emptyVoiceNote() {
        const AIWriter::VoiceNote note = voice(QString(), *m_model);
        QCOMPARE(exchanges().size(), 0);
        // With no words to take a title from, this fixed one is used.
        QCOMPARE(note.title, u"Voice note"_qs);
        QCOMPARE(note.body, TextCleaner::clean(QString(), writeUpCleaning()));
        QCOMPARE(note.highlights, QStringList{});
        QCOMPARE(note.tasks, QStringList{});
        QVERIFY(!note.error);
    }

    void voiceNoteHighlightThreshold_data() {
        QTest::addColumn<int>("words");
        QTest::addColumn<QStringList>("highlights");
        QTest::newRow("40 words: none") << 40 << QStringList{};
        // No sentence has a keyword, so all tie and the first three win.
        QTest::newRow("41 words: three key sentences")
            << 41 << QStringList{u"W1 w2 w3 w4 w5."_qs, u"W6 w7 w8 w9 w10."_qs, u"W11 w12 w13 w14 w15."_qs};
    }
    void voiceNoteHighlightThreshold() {
        QFETCH(int, words);
        QFETCH(QStringList, highlights);
        QCOMPARE(plainVoice(sentencesOfWords(words)).highlights, highlights);
    }

    void modelGoneBeforeSummary() {
        // The model answers both chunks and is gone when the summary is asked for: the error says why.
        class LeavingModel : public StubLanguageModel {
            QCoro::Task<QString> respond(QString, QString) override {
                // The state changes during the second call, which still returns its notes, so both
                // parts succeed and only the check before the summary finds the model unavailable.
                // With a count other than 2 the model would leave at a different step.
                if (++exchanges == 2)
                    state = Availability::otherReason;
                co_return u"notes"_qs;
            }
        } model;
        const AIWriter::MeetingNotes notes = meeting(twoChunkMeeting(), u"Budget"_qs, model);
        // The summary was never requested; the text in parentheses below therefore describes the
        // availability and not a failed call.
        QCOMPARE(model.exchanges, 2);
        QCOMPARE(notes.error, u"The local language model couldn't write this (A local language model isn't "
                              u"available right now.). Showing the key sentences instead."_qs);
        QCOMPARE(notes.summary,
                 u"Plans look fine overall. Plans look fine overall. Plans look fine overall."_qs);
    }
};

// Starts a QCoreApplication, so there is an event loop for the server and the coroutines but no
// need for a display.
QTEST_GUILESS_MAIN(TestAIWriter)
#include "tst_aiwriter.moc"
