// The page of one recording without a window: its texts (details line, lede, reading line, note editor),
// the transcript's marks, the tag rules, the player bar's arithmetic, and what the page does through a
// library on a temporary folder (title and note saves, tags, "Try Again", the delete request) and
// through its player (opened only once the recording is ready, unreadable audio left alone).

#include "model/AppState.h"
#include "model/Library.h"
#include "recordings/PlaybackTracks.h"
#include "recordings/RecordingPlayer.h"
#include "ui/gallery/ShellRig.h"
#include "ui/recordings/PaperTexts.h"
#include "ui/recordings/PlayerBarModel.h"
#include "ui/recordings/RecordingInspector.h"
#include "ui/recordings/RecordingPages.h"
#include "ui/recordings/RecordingPaperModel.h"
#include "ui/recordings/TranscriptModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace talvo;
using namespace talvo::recordings;

namespace {

// A fixed "now", so the expected texts below can be written out: an hour earlier reads 2:30 PM, a
// minute earlier 3:29 PM, whatever the clock of the machine says.
const QDateTime rigNow(QDate(2026, 3, 12), QTime(15, 30), QTimeZone::utc());

// Each call makes a new id, so two calls with the same times are still different segments. A test
// that wants the same segment again has to copy it, as the speaker rename in the transcript test
// does.
TranscriptSegment segment(double start, double end, const QString& text = u"words"_qs,
                          std::optional<QString> speaker = std::nullopt) {
    // The braces go by the struct's order, speaker before text, while the parameters have text
    // first because most callers give no speaker.
    return {QUuid::createUuid(), start, end, std::move(speaker), text};
}

// A minimal recording with no audio, segments or summary; tests add what they need before handing
// it to the library. Its 4 seconds match the longer track of writeMeetingAudio, and they are the
// length shown as 0:04 when the audio can't be read.
Recording recordingOf(RecordingKind kind, Recording::Status status) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = u"Design review"_qs;
    r.date = rigNow.addSecs(-3600);
    r.duration = 4;
    r.status = status;
    return r;
}

// ICU writes a narrow no-break space before "PM" in newer versions, a plain one in older.
QString plainSpaces(QString text) {
    // Both kinds of no-break space become plain ones, so an expected text typed with ordinary
    // blanks matches under either ICU.
    return text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
}

// The recording's file as the library wrote it, once everything is on disk.
QJsonObject storedRecording(ShellRig& rig, const QUuid& id) {
    // The library writes on its own thread; reading without this wait could find the previous save
    // or no file yet.
    rig.library->flush();
    QFile file(rig.library->recordingsFolder() + u'/' + uuidText(id) + u"/recording.json"_qs);
    // An unopened file gives an empty object, where a missing key also reads as an empty string.
    // That is why the note test asks contains() before it compares with an empty text.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Writes a two-track meeting's audio (2 s and 4 s of tone) into the recording's folder.
void writeMeetingAudio(ShellRig& rig, Recording& r) {
    // The audio goes beside recording.json, in the folder named after the id. It is made here
    // because callers write the audio before the library has been given the recording.
    const QString folder = rig.library->recordingsFolder() + u'/' + uuidText(r.id);
    QDir().mkpath(folder);
    // QVERIFY leaves just this helper when it fails, not the test that called it, and needs a
    // function returning void.
    QVERIFY(test::writeToneTrack(folder + u"/mic.m4a"_qs, {u"mic.m4a"_qs, 16000, 1, 2.0, 1000, {true}}));
    QVERIFY(test::writeToneTrack(folder + u"/system.m4a"_qs, {u"system.m4a"_qs, 48000, 2, 4.0, 3000, {true, true}}));
    // Set on the caller's copy, so upsertRecording has to come after this call for the library to
    // know of the files.
    r.audioFiles = {u"mic.m4a"_qs, u"system.m4a"_qs};
}

// Selects the recording and hands out the model its page shows, so the library must already hold
// it. The reference follows the selection: after another recording of the same kind is selected,
// it shows that one.
RecordingPaperModel& paperOf(ShellRig& rig, const Recording& r) {
    rig.appState->setSelectedRecording(r.id);
    return *rig.recordings->page(r.kind).paper();
}

} // namespace

// Qt Test runs the private slots in order, and a slot with a "_data" twin once for each of its
// rows. Tests that need a library build their own ShellRig, so nothing stored by one is seen by
// the next.
class TestRecordingPaper : public QObject {
    Q_OBJECT

private slots:
    // A write-up without a language model repeats a short transcript as its summary: the page then shows
    // the transcript once. A summary that says less, or other things, is a summary.
    void summaryThatRepeatsTheTranscript_data() {
        // Names and types here have to match the QFETCH lines of the test, since the fetch looks a
        // column up by its name and checks its type.
        QTest::addColumn<QStringList>("transcript");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("repeats");
        const QStringList three{u"We hire two people in May."_qs, u"The budget stays as it is."_qs,
                                u"Ana sends the plan on Friday."_qs};
        QTest::newRow("its few sentences") << three << three.join(u' ') << true;
        // Ten spoken words against eight written ones: "um" and "uh" are gone and "twenty" became
        // "20", yet the other seven agree apart from case. An exact comparison would call this a
        // different text.
        QTest::newRow("cleaned up: fillers out, numbers as figures")
            << QStringList{u"um so we need twenty chairs"_qs, u"for the party uh"_qs}
            << u"So we need 20 chairs for the party."_qs << true;
        // One long segment against six words: here the summary is worth showing beside the
        // transcript.
        QTest::newRow("a summary says less") << QStringList{three.join(u' ').repeated(4)}
                                             << u"Two hires in May, same budget."_qs << false;
        // Sixteen words against eighteen, so length alone can't decide; the words themselves have
        // to agree.
        QTest::newRow("as long, in other words")
            << three << u"Hiring happens in spring; money is unchanged; a plan arrives at the end of the week."_qs
            << false;
        // With nothing on one side there is nothing to repeat. Both this row and the blank summary
        // below must give false, not count as a trivial match.
        QTest::newRow("no transcript") << QStringList{} << u"Something."_qs << false;
        QTest::newRow("blank summary") << three << u"  "_qs << false;
    }
    void summaryThatRepeatsTheTranscript() {
        QFETCH(QStringList, transcript);
        QFETCH(QString, summary);
        QFETCH(bool, repeats);
        QList<TranscriptSegment> segments;
        // Segments follow each other in steps of two seconds (0-2, 2-4, 4-6), taken from the size
        // of the list before the new one is added.
        for (const QString& text : transcript)
            segments << segment(segments.size() * 2, segments.size() * 2 + 2, text);
        QCOMPARE(recordings::summaryRepeatsTranscript(summary, segments), repeats);

        // The page shows the transcript once; the inspector says where the summary went.
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::file, Recording::Status::ready);
        r.segments = segments;
        r.summary = summary;
        rig.library->upsertRecording(r);
        RecordingPaperModel& paper = paperOf(rig, r);
        // A summary that isn't a repeat comes through untouched: the blank row expects its two
        // spaces back here, while the lede beside it is empty.
        QCOMPARE(paper.summary(), repeats ? QString() : summary);
        QCOMPARE(paper.lede().isEmpty(), repeats || summary.trimmed().isEmpty());
        // The inspector is given the same id and has to reach the same verdict as the page;
        // otherwise it would point to a summary that isn't shown.
        RecordingInspectorModel inspector(&rig.recordings->inspector(), r.id);
        QCOMPARE(inspector.summaryNote(), repeats ? u"The transcript is short enough to be its own summary."_qs
                                                  : u"Shown at the top of the transcript."_qs);
    }

    void readingLine_data() {
        QTest::addColumn<qint64>("words");
        QTest::addColumn<QString>("expected");
        // Zero words give no line at all, not "0 words".
        QTest::newRow("no words, no line") << qint64(0) << QString();
        // The noun has no singular form, and the time has a floor of one minute: 1 / 230 would
        // round down to 0.
        QTest::newRow("one word") << qint64(1) << u"1 words · 1 min read"_qs;
        QTest::newRow("229 is a minute") << qint64(229) << u"229 words · 1 min read"_qs;
        QTest::newRow("230 is a minute") << qint64(230) << u"230 words · 1 min read"_qs;
        // Whole minutes at 230 words each, rounded down: 459 / 230 is 1.99 and gives 1, 460 gives
        // 2, and 1234 / 230 is 5.4 and gives 5.
        QTest::newRow("459 rounds down") << qint64(459) << u"459 words · 1 min read"_qs;
        QTest::newRow("460 is two") << qint64(460) << u"460 words · 2 min read"_qs;
        QTest::newRow("1234 grouped") << qint64(1234) << u"1,234 words · 5 min read"_qs;
    }
    void readingLine() {
        QFETCH(qint64, words);
        QFETCH(QString, expected);
        QCOMPARE(recordings::readingLine(words, QLocale(u"en_US"_qs)), expected);
    }

    void readingLineGroupsByLocale() {
        // The locale changes the grouping of the number; the words around it stay English.
        QCOMPARE(recordings::readingLine(1234, QLocale(u"de_DE"_qs)), u"1.234 words · 5 min read"_qs);
    }

    void detailLine_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today, only the date part") << rigNow.addSecs(-3600) << 0.0 << QString() << QString()
                                                 << u"TODAY AT 2:30 PM"_qs;
        // 754 seconds are 12 minutes and 34 seconds. Any day but today is written out in full, so
        // the line doesn't go stale when the day changes.
        QTest::newRow("yesterday is a date, not Yesterday")
            << rigNow.addDays(-1) << 754.0 << u"Zoom"_qs << QString() << u"MAR 11, 2026, 3:30 PM · 12:34 · ZOOM"_qs;
        // All four parts in their order: date, length, app, file. 3725 seconds are 1 hour, 2
        // minutes and 5 seconds; minutes are padded to two digits once there are hours, while the
        // hour itself is not.
        QTest::newRow("length, app and file")
            << QDateTime(QDate(2025, 1, 5), QTime(9, 5), QTimeZone::utc()) << 3725.0 << u"Meet"_qs
            << u"call.m4a"_qs << u"JAN 5, 2025, 9:05 AM · 1:02:05 · MEET · CALL.M4A"_qs;
        QTest::newRow("a file without app") << rigNow.addSecs(-60) << 65.0 << QString() << u"Interview.mp3"_qs
                                           << u"TODAY AT 3:29 PM · 1:05 · INTERVIEW.MP3"_qs;
        // Zero and below leave the length out together with its separator.
        QTest::newRow("a negative length is no length") << rigNow.addSecs(-60) << -5.0 << QString() << QString()
                                                      << u"TODAY AT 3:29 PM"_qs;
        // A file imported with an empty application name: one separator, not two.
        QTest::newRow("blank app name is no part")
            << QDateTime(QDate(2025, 5, 10), QTime(16, 45), QTimeZone::utc()) << 0.0 << QStringLiteral(" ")
            << u"ana-lima.m4a"_qs << u"MAY 10, 2025, 4:45 PM · ANA-LIMA.M4A"_qs;
        QTest::newRow("blank file name is no part")
            << QDateTime(QDate(2025, 5, 10), QTime(16, 45), QTimeZone::utc()) << 65.0 << QString()
            << QStringLiteral("") << u"MAY 10, 2025, 4:45 PM · 1:05"_qs;
    }
    void detailLine() {
        QFETCH(QDateTime, date);
        QFETCH(double, duration);
        QFETCH(QString, app);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        Recording r;
        r.date = date;
        r.duration = duration;
        // A null cell leaves the optional unset, while a blank one such as " " is set. This way
        // the blank rows reach detailLine with a name that is present but has nothing to show.
        if (!app.isNull())
            r.appName = app;
        if (!file.isNull())
            r.sourceFileName = file;
        // The zone is passed in, so the expected hours hold on a machine in any zone.
        QCOMPARE(plainSpaces(recordings::detailLine(r, rigNow, QLocale(u"en_US"_qs), QTimeZone::utc())), expected);
    }

    // "Today" is the user's day, not UTC's: 23:30 UTC on the 11th is already the 12th in Tokyo.
    void detailLineTodayInTheUsersZone() {
        Recording r;
        r.date = QDateTime(QDate(2026, 3, 11), QTime(23, 30), QTimeZone::utc());
        // 10:00 UTC is 19:00 on the 12th in Tokyo, the same day there as the recording's 8:30 AM.
        // Seen from UTC the two lie on the 11th and the 12th, so the second check expects a date.
        const QDateTime now(QDate(2026, 3, 12), QTime(10, 0), QTimeZone::utc());
        const QTimeZone tokyo("Asia/Tokyo");
        QCOMPARE(plainSpaces(recordings::detailLine(r, now, QLocale(u"en_US"_qs), tokyo)), u"TODAY AT 8:30 AM"_qs);
        QCOMPARE(plainSpaces(recordings::detailLine(r, now, QLocale(u"en_US"_qs), QTimeZone::utc())),
                 u"MAR 11, 2026, 11:30 PM"_qs);
    }

    void lede_data() {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("expected");
        // The first sentence keeps its closing mark, and the rest is dropped.
        QTest::newRow("two sentences") << u"We ship Friday. Maya owns the launch."_qs << u"We ship Friday."_qs;
        QTest::newRow("no end") << u"  We ship Friday  "_qs << u"We ship Friday"_qs;
        // Leading blank lines are skipped before a line break counts as an end; otherwise this
        // lede would be empty.
        QTest::newRow("leading blank lines") << u"\n\n  Budget agreed! Next steps follow."_qs << u"Budget agreed!"_qs;
        // Full-width marks end a sentence without a blank after them, as Chinese text has none
        // there.
        QTest::newRow("full-width question mark") << u"预算通过了吗？下周再谈。"_qs << u"预算通过了吗？"_qs;
        QTest::newRow("ideographic full stop") << u"预算通过了。下周再谈"_qs << u"预算通过了。"_qs;
        // A line break ends the lede even in mid-sentence, so it stays a single line.
        QTest::newRow("a line ends it") << u"Budget\nagreed."_qs << u"Budget"_qs;
        QTest::newRow("blanks only") << u"  \n\t "_qs << QString();
        QTest::newRow("a question first") << u"Ship it? Yes."_qs << u"Ship it?"_qs;
    }
    void lede() {
        QFETCH(QString, summary);
        QFETCH(QString, expected);
        QCOMPARE(recordings::lede(summary), expected);
    }

    void bookmarks_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QList<double>>("marks");
        QTest::addColumn<bool>("expected");
        // A bookmark marks a segment from 2 seconds before its start to 2 seconds after its end,
        // both limits included. For 10-12 that is 8 to 14, which is why 7.9 and 14.1 miss.
        QTest::newRow("8 s marks 10-12 (10 - 2 ≤ 8)") << 10.0 << 12.0 << QList<double>{8} << true;
        QTest::newRow("8 s marks 3-6 (8 ≤ 6 + 2)") << 3.0 << 6.0 << QList<double>{8} << true;
        QTest::newRow("7.9 s misses 10-12") << 10.0 << 12.0 << QList<double>{7.9} << false;
        QTest::newRow("14.1 s misses 10-12") << 10.0 << 12.0 << QList<double>{14.1} << false;
        // The segment is taken to last until 11, so its reach is 13. With its real end it would
        // stop at 12.2 and miss the mark.
        QTest::newRow("a short segment counts a second") << 10.0 << 10.2 << QList<double>{13} << true;
        QTest::newRow("no bookmarks") << 10.0 << 12.0 << QList<double>{} << false;
        QTest::newRow("any of several") << 10.0 << 12.0 << QList<double>{1, 30, 11} << true;
    }
    void bookmarks() {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QList<double>, marks);
        QFETCH(bool, expected);
        QCOMPARE(hasBookmark(segment(start, end), marks), expected);
    }

    void playingSegment_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("expected");
        QTest::newRow("inside") << 10.0 << 12.0 << true << 11.0 << true;
        QTest::newRow("at the start") << 10.0 << 12.0 << true << 10.0 << true;
        // The end is excluded, so at 12.0 a segment starting there is marked alone rather than
        // together with this one.
        QTest::newRow("at the end, the next one's") << 10.0 << 12.0 << true << 12.0 << false;
        QTest::newRow("paused") << 10.0 << 12.0 << false << 11.0 << false;
        // 10.9 lies past the real end of 10.2 but before 11, the end after the one-second minimum.
        // Without it a very short segment would hardly light up.
        QTest::newRow("short counts a second") << 10.0 << 10.2 << true << 10.9 << true;
    }
    void playingSegment() {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, playing);
        QFETCH(double, time);
        QFETCH(bool, expected);
        QCOMPARE(isPlayingSegment(segment(start, end), playing, time), expected);
    }

    void tagRules_data() {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QVariant>("expected"); // a string, or nothing when nothing is added
        QTest::newRow("empty") << QStringList{} << QString() << QVariant();
        QTest::newRow("blanks") << QStringList{} << u"   "_qs << QVariant();
        // Nothing is left once the # signs are gone, and an empty tag is refused like an empty
        // draft.
        QTest::newRow("only #") << QStringList{} << u"###"_qs << QVariant();
        QTest::newRow("##work##") << QStringList{} << u"##work##"_qs << QVariant(u"work"_qs);
        // The # signs go at both ends, so this name loses its last character; one inside the text
        // stays, as "c#sharp" shows.
        QTest::newRow("c#") << QStringList{} << u"c#"_qs << QVariant(u"c"_qs);
        QTest::newRow("#work and a blank") << QStringList{} << u"#work "_qs << QVariant(u"work"_qs);
        // This row and the one above fix the order of steps: blanks are trimmed first, then the #
        // signs, with no second trim. "#work " becomes "#work" and then "work", while in "# work"
        // the blank is shielded by the # and survives.
        QTest::newRow("# work keeps its blank") << QStringList{} << u"# work"_qs << QVariant(u" work"_qs);
        QTest::newRow("inner # stays") << QStringList{} << u"#c#sharp#"_qs << QVariant(u"c#sharp"_qs);
        QTest::newRow("duplicate refused") << QStringList{u"work"_qs} << u"work"_qs << QVariant();
        // Tags are compared with case, so "Work" and "work" can stand side by side; removal
        // follows the same rule.
        QTest::newRow("other case added") << QStringList{u"work"_qs} << u"Work"_qs << QVariant(u"Work"_qs);
        QTest::newRow("newlines trimmed") << QStringList{} << u"\nplan\n"_qs << QVariant(u"plan"_qs);
    }
    void tagRules() {
        QFETCH(QStringList, tags);
        QFETCH(QString, draft);
        QFETCH(QVariant, expected);
        const std::optional<QString> tag = draftTag(tags, draft);
        // An invalid QVariant stands for "nothing added". This check comes before the value is
        // read, so a refused draft can't pass as an empty tag.
        QCOMPARE(tag.has_value(), expected.isValid());
        if (tag)
            QCOMPARE(*tag, expected.toString());
    }

    void removingATagKeepsTheOrder() {
        // Each copy of the tag goes, not just the first, and the others keep their places.
        QCOMPARE(withoutTag({u"a"_qs, u"b"_qs, u"a"_qs, u"c"_qs}, u"a"_qs), (QStringList{u"b"_qs, u"c"_qs}));
        QCOMPARE(withoutTag({u"a"_qs, u"b"_qs}, u"B"_qs), (QStringList{u"a"_qs, u"b"_qs}));
    }

    void scrubber_data() {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("seconds");
        // A duration below one second is treated as one second, which avoids a division by zero:
        // 50 of 100 gives 0.5.
        QTest::newRow("duration 0: a second's scale") << 0.0 << 50.0 << 0.5;
        // A drag can leave the bar on either side; the result is held between 0 and the scaled
        // duration.
        QTest::newRow("left of the start") << 60.0 << -20.0 << 0.0;
        QTest::newRow("beyond the end") << 60.0 << 140.0 << 60.0;
        QTest::newRow("a quarter") << 60.0 << 25.0 << 15.0;
        // The one-second scale applies here too, so the far end gives 1.0 although the audio lasts
        // 0.4.
        QTest::newRow("shorter than a second") << 0.4 << 100.0 << 1.0;
    }
    void scrubber() {
        QFETCH(double, duration);
        QFETCH(double, x);
        QFETCH(double, seconds);
        // The bar is 100 wide, so x reads as a percentage: 25 on a 60-second recording is 15
        // seconds.
        QCOMPARE(scrubTime(x, 100, duration), seconds);
    }

    void ticksAndProgress_data() {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("offset");
        QTest::newRow("at 0, on the edge (the tick half outside)") << 0.0 << 60.0 << 0.0;
        QTest::newRow("halfway") << 30.0 << 60.0 << 100.0;
        // Times beyond the duration are held at the right edge: 90 of 60 seconds gives 200, the
        // full width, instead of 300.
        QTest::newRow("late bookmark at the end") << 90.0 << 60.0 << 200.0;
        QTest::newRow("elapsed past the duration") << 61.0 << 60.0 << 200.0;
        QTest::newRow("duration 0") << 0.5 << 0.0 << 100.0;
    }
    void ticksAndProgress() {
        QFETCH(double, time);
        QFETCH(double, duration);
        QFETCH(double, offset);
        // The reverse of scrubTime with the same one-second minimum, on a bar 200 wide: 30 / 60 *
        // 200 is 100, and with no duration 0.5 / 1 * 200 is 100 as well.
        QCOMPARE(scrubOffset(time, 200, duration), offset);
    }

    void playerBarTexts() {
        ShellRig rig(fixture::empty);
        // A player of the test's own, with nothing loaded, so the bar shows just what it is given
        // below.
        RecordingPlayer player(*rig.library, rig.sound, rig.timers);
        PlayerBarModel bar(player);
        QCOMPARE(bar.timeText(), u"0:00 / 0:00"_qs);
        bar.setDuration(3725);
        QCOMPARE(bar.timeText(), u"0:00 / 1:02:05"_qs);
        // Seconds are cut off, not rounded: 3599.9 stays 59:59 and doesn't jump to 1:00:00.
        bar.setDuration(3599.9);
        QCOMPARE(bar.timeText(), u"0:00 / 59:59"_qs);
        // No tracks: play changes nothing.
        bar.toggle();
        // The arguments are the position and the width of the bar. Without tracks there is nothing
        // to seek in, and the call must not start playback.
        bar.seek(50, 100);
        QVERIFY(!bar.playing());
        QCOMPARE(rig.sound->playbacks, 0);
    }

    // ---- the page over a library ------------------------------------------------------------------

    void goneIdGivesAnEmptyPage() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, Recording::Status::ready);
        rig.library->upsertRecording(r);
        RecordingPaperModel& paper = paperOf(rig, r);
        QVERIFY(paper.present());
        QCOMPARE(paper.title(), r.title);
        // The page is still selected and shown when its recording goes. The checks follow at once,
        // on the same reference, so the model has to answer with empty values rather than rely on
        // being replaced.
        rig.library->deleteRecording(r.id);
        QVERIFY(!paper.present());
        QCOMPARE(paper.title(), QString());
        QCOMPARE(paper.transcript()->rowCount(), 0);
    }

    void titleSavesAtEveryKeystroke() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, Recording::Status::ready);
        rig.library->upsertRecording(r);
        RecordingPaperModel& paper = paperOf(rig, r);
        QString typed;
        // The blanks at both ends matter: trimming on save would eat the space a user types
        // between two words before the second word is there.
        for (const QChar c : u" Plan "_qs) {
            typed += c;
            paper.setTitle(typed);
            QCOMPARE(storedRecording(rig, r.id).value(u"title"_qs).toString(), typed);
        }
        // An empty title is stored and shown as empty, with no default put in its place, so the
        // field can be cleared and typed anew.
        paper.setTitle(QString());
        QCOMPARE(storedRecording(rig, r.id).value(u"title"_qs).toString(), QString());
        QCOMPARE(paper.title(), QString());
        // A very long title is stored whole and stays editable.
        const QString longTitle(10000, u'x');
        paper.setTitle(longTitle);
        // 10,000 characters and one more: the second save shows that the long title can still be
        // edited.
        paper.setTitle(longTitle + u'y');
        QCOMPARE(storedRecording(rig, r.id).value(u"title"_qs).toString().size(), 10001);
        // One line: tabs and line breaks, however they came, are spaces.
        paper.setTitle(u"Plan\tQ3\r\nreview\u2029"_qs);
        // "\r\n" gives one space, not two, and the paragraph separator at the end gives the
        // trailing one, which is kept like any typed blank.
        QCOMPARE(storedRecording(rig, r.id).value(u"title"_qs).toString(), u"Plan Q3 review "_qs);
    }

    void noteEditorShowsTheTranscriptUntilEdited() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::note, Recording::Status::ready);
        // The two segments are joined with one space in the editor.
        r.segments = {segment(0, 2, u"Buy milk"_qs), segment(2, 4, u"and bread."_qs)};
        rig.library->upsertRecording(r);
        RecordingPaperModel& paper = paperOf(rig, r);
        QCOMPARE(paper.noteText(), u"Buy milk and bread."_qs);
        // Showing the transcript must not store it as a note; until the first edit the key is
        // absent, and the editor keeps taking its text from the segments.
        QVERIFY(!storedRecording(rig, r.id).contains(u"noteText"_qs));
        paper.setNote(u"Buy milk and bread!"_qs);
        QCOMPARE(storedRecording(rig, r.id).value(u"noteText"_qs).toString(), u"Buy milk and bread!"_qs);
        // A cleared editor stores an empty note, which stays empty rather than showing the transcript.
        paper.setNote(QString());
        const QJsonObject stored = storedRecording(rig, r.id);
        // The key has to be there although its text is empty: this is what tells a cleared note
        // from one that was never edited.
        QVERIFY(stored.contains(u"noteText"_qs));
        QCOMPARE(stored.value(u"noteText"_qs).toString(), QString());
        QCOMPARE(paper.noteText(), QString());
    }

    void tagsAreStoredInOrder() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, Recording::Status::ready);
        rig.library->upsertRecording(r);
        RecordingPaperModel& paper = paperOf(rig, r);
        // Created after the page was selected, so signals from the selection don't count.
        QSignalSpy changed(&paper, &RecordingPaperModel::tagsChanged);
        for (const QString& draft : {u"#work"_qs, u"plan"_qs, u"work"_qs, u"Work"_qs, u"   "_qs})
            paper.addTag(draft);
        const QStringList expected{u"work"_qs, u"plan"_qs, u"Work"_qs};
        QCOMPARE(paper.tags(), expected);
        // Five drafts, three signals: the second "work" and the blanks are refused and must stay
        // silent.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(storedRecording(rig, r.id).value(u"tags"_qs).toVariant().toStringList(), expected);
        // Just the exact "work" goes; "Work" differs in case and stays.
        paper.removeTag(u"work"_qs);
        QCOMPARE(paper.tags(), (QStringList{u"plan"_qs, u"Work"_qs}));
    }

    void tryAgainQueuesTheRecording() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::file, Recording::Status::failed);
        r.errorMessage = u"The file has no audio track."_qs;
        rig.library->upsertRecording(r);
        RecordingPaperModel& paper = paperOf(rig, r);
        // The message of a failed recording comes as the failure and not as a warning too, so it
        // isn't said twice.
        QCOMPARE(paper.failure(), u"The file has no audio track."_qs);
        QCOMPARE(paper.warning(), QString());
        paper.retry();
        // The status changes within the call. That is what makes the second retry below do
        // nothing: it no longer finds a failed recording, so the id isn't queued twice.
        QCOMPARE(paper.status(), u"transcribing"_qs);
        QCOMPARE(rig.enqueued, QList<QUuid>{r.id});
        // Only a failed recording is retried.
        paper.retry();
        QCOMPARE(rig.enqueued.size(), 1);
    }

    void failureWithoutMessage() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, Recording::Status::failed);
        rig.library->upsertRecording(r);
        // No message was set, so a general one takes its place and the failure is still visible.
        QCOMPARE(paperOf(rig, r).failure(), u"Something went wrong."_qs);
    }

    void deleteAsksThroughTheRecordingsPage() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, Recording::Status::ready);
        rig.library->upsertRecording(r);
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::meeting);
        // The list page is brought up before the request and taken down at the end; it is the one
        // that holds the question, while the paper just passes the request on.
        page.appear();
        RecordingPaperModel& paper = paperOf(rig, r);
        paper.requestDelete();
        QVERIFY(page.asking());
        QCOMPARE(page.pendingDelete(), std::optional<QUuid>(r.id));
        // Asking deletes nothing: the recording has to be in the library until the question is
        // answered.
        QVERIFY(rig.library->findRecording(r.id));
        page.cancelDelete();
        page.disappear();
    }

    void transcriptMarksFollowTheLibraryAndThePlayer() {
        TranscriptModel model;
        const QList<TranscriptSegment> segments{segment(0, 4), segment(4, 9), segment(9, 12)};
        // One bookmark at 5 seconds, which the first segment gets through the margin and the
        // second by containing it.
        model.setSegments(segments, {5});
        QCOMPARE(model.rowCount(), 3);
        const auto flag = [&model](int row, int role) { return model.data(model.index(row), role).toBool(); };
        QVERIFY(flag(0, TranscriptModel::BookmarkedRole)); // 5 ≤ 4 + 2
        QVERIFY(flag(1, TranscriptModel::BookmarkedRole));
        QVERIFY(!flag(2, TranscriptModel::BookmarkedRole)); // 9 - 2 > 5

        // Both spies start after the first filling, so its reset isn't counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setPlayback(true, 5);
        QVERIFY(flag(1, TranscriptModel::PlayingRole));
        // Just the row that starts to play is announced; a view doesn't have to redraw the whole
        // transcript at each tick.
        QCOMPARE(changed.count(), 1);
        model.setPlayback(true, 9.5);
        QVERIFY(!flag(1, TranscriptModel::PlayingRole));
        QVERIFY(flag(2, TranscriptModel::PlayingRole));
        // Two more than before: row 1 loses its mark and row 2, which runs from 9 to 12, gets it.
        QCOMPARE(changed.count(), 3);

        // A renamed speaker keeps the rows: only its row changes.
        QList<TranscriptSegment> renamed = segments;
        renamed[0].speaker = u"Maya"_qs;
        // The other spy isn't cleared, so the reset count of 0 below covers the playback changes
        // as well.
        changed.clear();
        model.setSegments(renamed, {5});
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.data(model.index(0), TranscriptModel::SpeakerRole).toString(), u"MAYA"_qs);
        // A segment without a speaker gives an invalid value, not an empty name. The role checked
        // above is the display form, in capitals.
        QVERIFY(!model.data(model.index(1), TranscriptModel::SpeakerNameRole).isValid());
        // A different list, shorter and with a new id, can't be matched row by row, so here a
        // reset is right.
        model.setSegments({segment(0, 1)}, {});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 1);
    }

    void readingLineFollowsTheTranscript() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::meeting, Recording::Status::ready);
        rig.library->upsertRecording(r);
        RecordingPaperModel& paper = paperOf(rig, r);
        QCOMPARE(paper.readingLine(), QString());
        r.segments = {segment(0, 2, u"one two three"_qs)};
        // Saving under the same id replaces the recording, and the page counts the words again
        // without being selected anew.
        rig.library->upsertRecording(r);
        QCOMPARE(paper.readingLine(), u"3 words · 1 min read"_qs);
    }

    // ---- the player ------------------------------------------------------------------------------

    // The audio of a recording still being recorded is never opened; once it is ready (while shown)
    // it is, and plays.
    void recordingThatBecomesReadyWhileShownPlays() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::meeting, Recording::Status::recording);
        writeMeetingAudio(rig, r);
        rig.library->upsertRecording(r);
        RecordingPaperModel& paper = paperOf(rig, r);
        // From here on the page counts as shown, so what follows tests reactions to the library,
        // not a fresh opening.
        paper.appear();
        QVERIFY(!paper.showPlayer());
        QVERIFY(paper.player().loadedID().isNull());
        QCOMPARE(paper.player().trackCount(), 0);

        r.status = Recording::Status::transcribing;
        rig.library->upsertRecording(r);
        // Transcribing isn't ready either: the files stay closed although they are already
        // complete on disk.
        QCOMPARE(paper.player().trackCount(), 0);

        r.status = Recording::Status::ready;
        r.segments = {segment(0, 1), segment(1.5, 3)};
        // No second appear(): the page itself has to notice the change of status and open the
        // files.
        rig.library->upsertRecording(r);
        QVERIFY(paper.showPlayer());
        QCOMPARE(paper.player().loadedID(), r.id);
        QCOMPARE(paper.player().trackCount(), 2);
        // The start of the second segment, so its row is the one expected to be marked below.
        paper.playFrom(1.5);
        QVERIFY(paper.player().isPlaying());
        // Two tracks, but one playback: they are played together.
        QCOMPARE(rig.sound->playbacks, 1);
        QVERIFY(paper.playerBar()->playing());
        // The rig's timers are moved by hand, so one tick of the player passes without waiting;
        // the transcript's mark is checked after it.
        rig.timers.advance(RecordingPlayer::tickInterval);
        QVERIFY(paper.transcript()->data(paper.transcript()->index(1), TranscriptModel::PlayingRole).toBool());
        paper.disappear();
        QVERIFY(!paper.player().isPlaying());
    }

    // Audio files that change while the page is shown are opened again.
    void changedAudioFilesAreOpenedAgain() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::meeting, Recording::Status::ready);
        writeMeetingAudio(rig, r);
        // Both files are on disk, but just one is listed. The player has to go by the recording's
        // list, not by what lies in the folder.
        r.audioFiles = {u"mic.m4a"_qs};
        rig.library->upsertRecording(r);
        RecordingPaperModel& paper = paperOf(rig, r);
        paper.appear();
        QCOMPARE(paper.player().trackCount(), 1);
        r.audioFiles = {u"mic.m4a"_qs, u"system.m4a"_qs};
        // Same id, same status, one more file: the changed list alone has to cause the reopening,
        // or the second track would stay silent.
        rig.library->upsertRecording(r);
        QCOMPARE(paper.player().trackCount(), 2);
        paper.disappear();
    }

    void unreadableAudioPlaysNothingAndChangesNothing() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::meeting, Recording::Status::ready);
        const QString folder = rig.library->recordingsFolder() + u'/' + uuidText(r.id);
        QDir().mkpath(folder);
        const QByteArray junk("not audio at all, only words");
        for (const QString& name : {u"mic.m4a"_qs, u"system.m4a"_qs}) {
            // The file closes at the end of each round, so the bytes are on disk before the page
            // opens it.
            QFile f(folder + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(junk);
        }
        r.audioFiles = {u"mic.m4a"_qs, u"system.m4a"_qs};
        rig.library->upsertRecording(r);
        RecordingPaperModel& paper = paperOf(rig, r);
        paper.appear();
        // The player bar depends on the recording being ready, not on the audio being readable.
        QVERIFY(paper.showPlayer());
        QCOMPARE(paper.player().trackCount(), 0);
        paper.playerBar()->toggle();
        paper.playFrom(1);
        QVERIFY(!paper.player().isPlaying());
        QCOMPARE(rig.sound->playbacks, 0);
        // With no track to measure, the length comes from the recording itself, which says 4
        // seconds.
        QCOMPARE(paper.playerBar()->timeText(), u"0:00 / 0:04"_qs);
        for (const QString& name : {u"mic.m4a"_qs, u"system.m4a"_qs}) {
            QFile f(folder + u'/' + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Audio that can't be read is left as it was, byte for byte, so the user can still
            // rescue it.
            QCOMPARE(f.readAll(), junk);
        }
        rig.library->flush(); // the record is written on the library's own thread
        // The two audio files and the record: a failed opening must leave nothing else behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3); // and recording.json
        paper.disappear();
    }

    // Another recording gets a page of its own: playback stops and the voice note's transcript folds.
    void selectingAnotherRecordingStartsAfresh() {
        ShellRig rig(fixture::empty);
        Recording a = recordingOf(RecordingKind::note, Recording::Status::ready);
        // Just the first note has audio; the second has none, which makes a leftover track easy to
        // see.
        writeMeetingAudio(rig, a);
        rig.library->upsertRecording(a);
        Recording b = recordingOf(RecordingKind::note, Recording::Status::ready);
        // A minute earlier, so the two notes don't share a date.
        b.date = b.date.addSecs(-60);
        rig.library->upsertRecording(b);
        RecordingPaperModel& paper = paperOf(rig, a);
        paper.appear();
        paper.setShowTranscript(true);
        paper.playFrom(0);
        QVERIFY(paper.player().isPlaying());
        // Selected while playing and without disappear(): the change of selection alone has to
        // stop the sound and reset the view.
        rig.appState->setSelectedRecording(b.id);
        // The same reference as before now stands for the second note, so state of the first would
        // show up here if it weren't cleared.
        QCOMPARE(paper.recordingId(), b.id);
        QVERIFY(!paper.player().isPlaying());
        QVERIFY(!paper.showTranscript());
        // The tracks of the first note are let go too; otherwise play on the second would be heard
        // as the first.
        QCOMPARE(paper.player().trackCount(), 0);
        paper.disappear();
    }
};

int main(int argc, char** argv) {
    // These have to be set before the application object exists, since Qt picks its platform while
    // constructing it. "offscreen" lets the test run on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("TALVO_NO_MOTION", "1");
    QGuiApplication app(argc, argv);
    // Code that uses the default locale would otherwise follow the machine's settings, and the
    // expected texts are American English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestRecordingPaper test;
    // The result becomes the exit code, 0 when every test passed, which is what a test runner
    // looks at.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_recordingpaper.moc"
