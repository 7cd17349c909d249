// The recordings list's decisions, without a window: what a row says, the search, the day grouping, the
// delete confirmation and where the selection goes, the header while something records, links and drops.

#include "model/AppState.h"
#include "model/Library.h"
#include "recordings/Recorder.h"
#include "ui/gallery/ShellRig.h"
#include "ui/recordings/DayGrouping.h"
#include "ui/recordings/RecordingPages.h"
#include "ui/recordings/RecordingTexts.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <cmath>
#include <limits>

using namespace talvo;
using namespace talvo::recordings;

namespace {

// Thursday 12 March 2026, 15:30 UTC: the rig's moment.
const QDateTime rigNow(QDate(2026, 3, 12), QTime(15, 30), QTimeZone::utc());
// Passed to dayTitle outright, so the expected English titles do not hang on the locale of the
// machine.
const QLocale us(QLocale::English, QLocale::UnitedStates);

// A ready recording with a fresh id, so two calls with the same title still give two recordings.
// The default date is 15:29 on the rig's day. Tests that depend on list order pass their own
// dates, because the list sorts newest first.
Recording recordingOf(RecordingKind kind, const QString& title, const QDateTime& date = rigNow.addSecs(-60)) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = title;
    r.date = date;
    r.status = Recording::Status::ready;
    return r;
}

// The tests vary nothing but the text, which is what the preview and the search read; the other
// values are fixed and the id is new for each call.
TranscriptSegment segmentOf(const QString& text) {
    return {QUuid::createUuid(), 0, 1, std::nullopt, text};
}

// Reads the titles through data() and TitleRole, as a view would, from the top row down. Comparing
// the result therefore checks which rows are shown and their order at once.
QStringList titlesOf(const RecordingsModel& list) {
    QStringList out;
    for (int row = 0; row < list.rowCount(); ++row)
        out << list.data(list.index(row), RecordingsModel::TitleRole).toString();
    return out;
}

} // namespace

// Qt Test calls each private slot as a test. A slot whose name ends in _data is no test itself: it
// fills the table for the slot of the same name, which then runs once per row. Tests that need a
// library build their own ShellRig, so nothing carries over from one row or test to the next.
class TestRecordings : public QObject {
    Q_OBJECT

private slots:

    // The line joins length and app name with a dot, and a part with nothing to say drops out
    // along with the dot. 754 s is 12 × 60 + 34, so 12:34; 3725 s is 3600 + 2 × 60 + 5, so
    // 1:02:05, with the minutes padded once there are hours. Zero and negative lengths count as no
    // length.
    void metaLine_data() {
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("expected");
        QTest::newRow("meeting from an app") << 754.0 << u"Zoom"_qs << u"12:34 · Zoom"_qs;
        QTest::newRow("note without app") << 65.0 << QString() << u"1:05"_qs;
        QTest::newRow("nothing") << 0.0 << QString() << QString();
        QTest::newRow("an hour and more") << 3725.0 << QString() << u"1:02:05"_qs;
        QTest::newRow("app without length") << 0.0 << u"Teams"_qs << u"Teams"_qs;
        QTest::newRow("negative length") << -5.0 << QString() << QString();
        // QStringLiteral("") is empty but not null, unlike the QString() of the other rows, so
        // metaLine() does set it as the app name. The expected text has no trailing dot.
        QTest::newRow("empty app name is no part") << 754.0 << QStringLiteral("") << u"12:34"_qs;
    }
    void metaLine() {
        QFETCH(double, duration);
        QFETCH(QString, app);
        Recording r = recordingOf(RecordingKind::meeting, u"t"_qs);
        r.duration = duration;
        // A null string in the table stands for a recording without an app name. Testing isEmpty()
        // here instead would leave the name unset in the last row too, and an empty name would no
        // longer be covered.
        if (!app.isNull())
            r.appName = app;
        QFETCH(QString, expected);
        QCOMPARE(recordings::metaLine(r), expected);
    }

    // The preview takes the summary if there is one, else the note, else the first transcript
    // segment, and trims what it took. The choice goes by whether the optional holds a value, not
    // by whether the text has anything in it, so the trimming comes after the choice and never
    // moves on to the next source.
    void preview_data() {
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::addColumn<std::optional<QString>>("note");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("expected");
        const std::optional<QString> none;
        QTest::newRow("summary first") << std::optional(u"  The plan.\n"_qs) << std::optional(u"note"_qs)
                                       << QStringList{u"said"_qs} << u"The plan."_qs;
        QTest::newRow("note without summary")
            << none << std::optional(u"Buy milk"_qs) << QStringList{u"said"_qs} << u"Buy milk"_qs;
        QTest::newRow("first transcript line")
            << none << none << QStringList{u" hello "_qs, u"later"_qs} << u"hello"_qs;
        QTest::newRow("nothing at all") << none << none << QStringList{} << QString();
        // The summary is present, so it is chosen; trimmed, it is empty, and the note and the
        // segment behind it stay unused.
        QTest::newRow("blank summary hides the note")
            << std::optional(u"   "_qs) << std::optional(u"note"_qs) << QStringList{u"said"_qs} << QString();
        // std::optional(QString()) holds a value, an empty one, and so differs from none. Passing
        // none here would give "said".
        QTest::newRow("empty note hides the transcript")
            << none << std::optional(QString()) << QStringList{u"said"_qs} << QString();
    }
    void preview() {
        QFETCH(std::optional<QString>, summary);
        QFETCH(std::optional<QString>, note);
        QFETCH(QStringList, segments);
        QFETCH(QString, expected);
        Recording r = recordingOf(RecordingKind::note, u"t"_qs);
        r.summary = summary;
        r.noteText = note;
        for (const QString& s : segments)
            r.segments << segmentOf(s);
        QCOMPARE(recordings::preview(r), expected);
    }

    // The status decides first: progress counts only while transcribing, which is why the ready
    // and failed rows carry 0.5 and still expect no text. While transcribing, a missing progress
    // means the spinner, and a present one a whole percentage held between 0 and 100.
    void badge_data() {
        QTest::addColumn<Recording::Status>("status");
        QTest::addColumn<std::optional<double>>("progress");
        QTest::addColumn<int>("badge");
        QTest::addColumn<QString>("text");
        const auto t = Recording::Status::transcribing;
        QTest::newRow("recording") << Recording::Status::recording << std::optional<double>()
                                   << int(Badge::recording) << u"Recording"_qs;
        QTest::newRow("no progress yet") << t << std::optional<double>() << int(Badge::spinner) << QString();
        QTest::newRow("42 %") << t << std::optional(0.42) << int(Badge::percent) << u"42%"_qs;
        // 99.9 is cut, not rounded, so 100% appears only when the progress has reached 1.
        QTest::newRow("0.999 is cut to 99") << t << std::optional(0.999) << int(Badge::percent) << u"99%"_qs;
        QTest::newRow("exactly 1") << t << std::optional(1.0) << int(Badge::percent) << u"100%"_qs;
        QTest::newRow("zero") << t << std::optional(0.0) << int(Badge::percent) << u"0%"_qs;
        // 1e300 times 100 is far outside the range of int, and converting such a double is
        // undefined in C++. The value has to be limited before it is converted, not after.
        QTest::newRow("huge from a damaged file")
            << t << std::optional(1e300) << int(Badge::percent) << u"100%"_qs;
        QTest::newRow("negative") << t << std::optional(-0.5) << int(Badge::percent) << u"0%"_qs;
        // Comparisons with NaN are false, so a plain lower and upper bound lets it through; it
        // needs a case of its own, and that case gives 0%.
        QTest::newRow("not a number") << t << std::optional(std::numeric_limits<double>::quiet_NaN())
                                      << int(Badge::percent) << u"0%"_qs;
        QTest::newRow("ready shows nothing")
            << Recording::Status::ready << std::optional(0.5) << int(Badge::none) << QString();
        QTest::newRow("failed: the triangle only")
            << Recording::Status::failed << std::optional(0.5) << int(Badge::failed) << QString();
    }
    void badge() {
        QFETCH(Recording::Status, status);
        QFETCH(std::optional<double>, progress);
        Recording r = recordingOf(RecordingKind::file, u"t"_qs);
        r.status = status;
        r.progress = progress;
        // Set for all rows, so the failed row shows that the message does not end up in the badge
        // text.
        r.errorMessage = u"The file could not be read."_qs;
        QFETCH(int, badge);
        QFETCH(QString, text);
        // Badge travels through the table as int, so both sides are compared as numbers.
        QCOMPARE(int(badgeOf(r)), badge);
        QCOMPARE(badgeText(r), text);
    }

    // A missing title means the library no longer has the recording, and a word for its kind takes
    // the title's place. An empty title is still a title and is quoted as it is, so the two cases
    // must not be merged.
    void deleteDialogTitle_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("found") << RecordingKind::meeting << std::optional(u"Standup"_qs)
                               << u"Delete “Standup”?"_qs;
        QTest::newRow("empty title stays empty")
            << RecordingKind::note << std::optional(QString()) << u"Delete “”?"_qs;
        QTest::newRow("meeting not found")
            << RecordingKind::meeting << std::optional<QString>() << u"Delete “meeting”?"_qs;
        QTest::newRow("note not found")
            << RecordingKind::note << std::optional<QString>() << u"Delete “voice note”?"_qs;
        QTest::newRow("file not found")
            << RecordingKind::file << std::optional<QString>() << u"Delete “file”?"_qs;
    }
    void deleteDialogTitle() {
        QFETCH(RecordingKind, kind);
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, expected);
        QCOMPARE(recordings::deleteDialogTitle(kind, title), expected);
    }

    // The search over one library: a meeting "Zoom call" from Zoom, one tagged Work, one with a word in
    // its transcript, a café, a voice note that says "zoom".
    void filter_data() {
        // The expected titles come from the library that filter() builds. Texts that must not be
        // searched or listed are planted there: "Teams" is Budget's app name, and the note's title
        // contains both "idea" and "zoom".
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{u"Zoom call"_qs, u"Budget"_qs, u"Retro"_qs, u"Café chat"_qs};
        QTest::newRow("empty: all, newest first") << QString() << all;
        QTest::newRow("blanks only: all") << u"  \n "_qs << all;
        QTest::newRow("trimmed, any case") << u"  ZOOM "_qs << QStringList{u"Zoom call"_qs};
        QTest::newRow("a tag") << u"work"_qs << QStringList{u"Budget"_qs};
        QTest::newRow("transcript text") << u"deadline"_qs << QStringList{u"Retro"_qs};
        QTest::newRow("the app name is not searched") << u"teams"_qs << QStringList{};
        // The query has two spaces between the words and the title one. Trimming touches the ends
        // of the query alone, so this finds nothing.
        QTest::newRow("inner spaces must match") << u"zoom  call"_qs << QStringList{};
        // Case is ignored but accents are not: "cafe" misses "Café chat", while "CAFÉ" in the next
        // row finds it.
        QTest::newRow("diacritics are not folded") << u"cafe"_qs << QStringList{};
        QTest::newRow("with its diacritic") << u"CAFÉ"_qs << QStringList{u"Café chat"_qs};
        QTest::newRow("other kinds are not listed") << u"idea"_qs << QStringList{};
    }
    void filter() {
        QFETCH(QString, query);
        ShellRig rig(fixture::empty);
        Recording zoom = recordingOf(RecordingKind::meeting, u"Zoom call"_qs, rigNow.addSecs(-60));
        Recording budget = recordingOf(RecordingKind::meeting, u"Budget"_qs, rigNow.addSecs(-120));
        budget.tags = {u"Work"_qs};
        budget.appName = u"Teams"_qs;
        Recording retro = recordingOf(RecordingKind::meeting, u"Retro"_qs, rigNow.addSecs(-180));
        retro.segments << segmentOf(u"The Deadline moved."_qs);
        Recording cafe = recordingOf(RecordingKind::meeting, u"Café chat"_qs, rigNow.addSecs(-240));
        // The newest of the five, so it would come first in the rows that expect all titles if the
        // list did not keep to its own kind.
        Recording note = recordingOf(RecordingKind::note, u"An idea about zoom"_qs, rigNow.addSecs(-30));
        for (const Recording& r : {zoom, budget, retro, cafe, note})
            rig.library->upsertRecording(r);
        RecordingsModel list(RecordingKind::meeting, *rig.library, rig.clock);
        // Watches the model from here on, so the row changes made by setQuery are checked against
        // Qt's rules for item models as well as the final titles.
        QAbstractItemModelTester tester(&list);
        list.setQuery(query);
        QFETCH(QStringList, expected);
        QCOMPARE(titlesOf(list), expected);
    }

    // A keystroke searches what is kept: it lower-cases no recording. Only a change of a recording's
    // texts makes its text again, and only its own.
    void keystrokesLowerCaseNoRecording() {
        // lowerings() counts how often the list has made a recording's search text. The test takes
        // the count after construction and then checks which actions raise it.
        ShellRig rig(fixture::empty);
        QList<QUuid> ids;
        for (int i = 0; i < 20; ++i) {
            Recording r =
                recordingOf(RecordingKind::meeting, u"Meeting %1"_qs.arg(i), rigNow.addSecs(-60 * i));
            r.segments << segmentOf(u"we agreed to ship"_qs);
            rig.library->upsertRecording(r);
            ids << r.id;
        }
        RecordingsModel list(RecordingKind::meeting, *rig.library, rig.clock);
        const qint64 first = list.lowerings();
        // One per recording, made while the list is built and before there is any query.
        QCOMPARE(first, 20);
        // The queries narrow, widen again, clear and then jump to something else, so a list that
        // remade its texts when rows came back would be caught too.
        for (const QString& q :
             {u"s"_qs, u"sh"_qs, u"shi"_qs, u"ship"_qs, u"sh"_qs, QString(), u"meeting 1"_qs})
            list.setQuery(q);
        QCOMPARE(list.count(), 11); // "Meeting 1" and "Meeting 10" … "19"
        QCOMPARE(list.lowerings(), first);

        // Progress and status are not part of the searched text, so neither change may raise the
        // count, although both do change the recordings.
        rig.library->setProgress(ids[3], 0.5);
        rig.library->updateRecording(ids[4], [](Recording& r) { r.status = Recording::Status::failed; });
        QCOMPARE(list.lowerings(), first);
        rig.library->renameRecording(ids[5], u"Renamed"_qs);
        // "Meeting 5" was already hidden by the query "meeting 1", and its text is still remade at
        // once. Without that, the next query would search the old title and miss it.
        QCOMPARE(list.lowerings(), first + 1);
        QVERIFY(!list.ids().contains(ids[5]));
        list.setQuery(u"renamed"_qs);
        QCOMPARE(list.ids(), QList<QUuid>{ids[5]});
    }

    // Library changes and searches reach the view as row operations: never a reset.
    void rowsChangeByRows() {
        ShellRig rig(fixture::empty);
        Recording a = recordingOf(RecordingKind::file, u"alpha"_qs, rigNow.addSecs(-10));
        Recording b = recordingOf(RecordingKind::file, u"beta"_qs, rigNow.addSecs(-20));
        rig.library->upsertRecording(a);
        rig.library->upsertRecording(b);
        RecordingsModel list(RecordingKind::file, *rig.library, rig.clock);
        // Attached before the first query, so the inserts, moves and removals below are checked as
        // they happen.
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Counts from just after construction to the end of the test. A reset would make a view
        // drop its rows and what it keeps about them, such as the scroll position.
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);
        list.setQuery(u"bet"_qs);
        QCOMPARE(titlesOf(list), QStringList{u"beta"_qs});
        // It matches the query "bet" and is 15 seconds newer than beta, so it must be inserted
        // above beta and not appended.
        Recording c = recordingOf(RecordingKind::file, u"better"_qs, rigNow.addSecs(-5));
        rig.library->upsertRecording(c);
        QCOMPARE(titlesOf(list), (QStringList{u"better"_qs, u"beta"_qs}));
        // Progress is set while the recording is still ready and shows nothing yet; once the
        // status turns to transcribing, the badge reads it as 30%. Row 1 is beta, below better.
        rig.library->setProgress(b.id, 0.3);
        rig.library->updateRecording(b.id, [](Recording& r) { r.status = Recording::Status::transcribing; });
        QCOMPARE(list.data(list.index(1), RecordingsModel::BadgeTextRole).toString(), u"30%"_qs);
        QVERIFY(!changes.isEmpty());
        // A date change moves the row.
        rig.library->updateRecording(b.id, [](Recording& r) { r.date = rigNow; });
        // beta now has the rig's own moment as its date, 5 seconds newer than better, and so goes
        // to the top while the query stays in force.
        QCOMPARE(titlesOf(list), (QStringList{u"beta"_qs, u"better"_qs}));
        list.setQuery(QString());
        QCOMPARE(titlesOf(list), (QStringList{u"beta"_qs, u"better"_qs, u"alpha"_qs}));
        rig.library->deleteRecording(c.id);
        QCOMPARE(titlesOf(list), (QStringList{u"beta"_qs, u"alpha"_qs}));
        QCOMPARE(resets.count(), 0);
    }

    // A day's key is the first moment of that day in the given zone. QDateTime compares moments,
    // so expected values may be written in whichever zone reads best. The zone is passed by name
    // next to the date because the date's own zone does not decide: the UTC dates below are also
    // asked about in Tokyo.
    void dayKey_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("expected");
        const QTimeZone berlin("Europe/Berlin");
        // Midnight belongs to the day it begins; one second earlier, in the next row, still
        // belongs to the day before.
        QTest::newRow("exactly midnight")
            << QDateTime(QDate(2026, 3, 12), QTime(0, 0), berlin) << "Europe/Berlin"_qba
            << QDateTime(QDate(2026, 3, 12), QTime(0, 0), berlin);
        QTest::newRow("a second before")
            << QDateTime(QDate(2026, 3, 11), QTime(23, 59, 59), berlin) << "Europe/Berlin"_qba
            << QDateTime(QDate(2026, 3, 11), QTime(0, 0), berlin);
        // Tokyo is nine hours ahead: 20:00 UTC on the 11th is 05:00 on the 12th there. The next
        // row takes the same moment in UTC and gets the 11th.
        QTest::newRow("UTC evening is Tokyo's next day")
            << QDateTime(QDate(2026, 3, 11), QTime(20, 0), QTimeZone::utc()) << "Asia/Tokyo"_qba
            << QDateTime(QDate(2026, 3, 12), QTime(0, 0), QTimeZone("Asia/Tokyo"));
        QTest::newRow("the same moment in UTC")
            << QDateTime(QDate(2026, 3, 11), QTime(20, 0), QTimeZone::utc()) << "UTC"_qba
            << QDateTime(QDate(2026, 3, 11), QTime(0, 0), QTimeZone::utc());
        // São Paulo skipped from midnight to 01:00 on 4 November 2018: that day began at 01:00.
        const QTimeZone saoPaulo("America/Sao_Paulo");
        // A key put together from the date and 00:00 would name a local time that did not exist on
        // that day. The key has to be the first moment that did, as QDate::startOfDay finds it.
        QTest::newRow("a day that begins at 01:00")
            << QDateTime(QDate(2018, 11, 4), QTime(9, 0), saoPaulo) << "America/Sao_Paulo"_qba
            << QDateTime(QDate(2018, 11, 4), QTime(1, 0), saoPaulo);
    }
    void dayKey() {
        QFETCH(QDateTime, date);
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, expected);
        const QTimeZone tz(zone);
        // The zones come from the system's time zone data. If a zone is absent there, the test
        // stops here rather than with a puzzling difference between dates.
        QVERIFY(tz.isValid());
        QCOMPARE(recordings::dayKey(date, tz), expected);
        // Grouping must use the same key as dayKey, so a single date gives one section that
        // carries it.
        const auto sections = groupByDay({date}, tz);
        QCOMPARE(sections.size(), 1);
        QCOMPARE(sections[0].day, expected);
    }

    // The expected lists hold positions in the input, not dates: the outer list is the days, the
    // inner ones the items within a day.
    void grouping_data() {
        QTest::addColumn<QList<QDateTime>>("dates");
        QTest::addColumn<QList<QList<qsizetype>>>("expected");
        const auto at = [](int y, int m, int d, int h, int min = 0) {
            return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
        };
        QTest::newRow("empty: no days") << QList<QDateTime>{} << QList<QList<qsizetype>>{};
        // Positions 1 and 3 fall on the 12th, at 8:00 and 14:00, giving {3, 1}; positions 0 and 2
        // fall on the 10th, at 9:00 and 17:00, giving {2, 0}.
        QTest::newRow("newest day first, newest first within")
            << QList{at(2026, 3, 10, 9), at(2026, 3, 12, 8), at(2026, 3, 10, 17), at(2026, 3, 12, 14)}
            << QList<QList<qsizetype>>{{3, 1}, {2, 0}};
        // The sort must be stable. Otherwise recordings with the same date could change places
        // from one rebuild to the next.
        QTest::newRow("equal dates keep their order")
            << QList{at(2026, 3, 12, 9), at(2026, 3, 12, 9), at(2026, 3, 12, 9)}
            << QList<QList<qsizetype>>{{0, 1, 2}};
        // Days are told apart by the full date. Their titles would be the same, since dayTitle
        // shows no year, so the title cannot serve as the key.
        QTest::newRow("the same date two years apart: two days")
            << QList{at(2024, 3, 12, 9), at(2026, 3, 12, 9)} << QList<QList<qsizetype>>{{1}, {0}};
    }
    void grouping() {
        QFETCH(QList<QDateTime>, dates);
        QList<QList<qsizetype>> got;
        for (const DaySection& s : groupByDay(dates, QTimeZone::utc()))
            got << s.items;
        QFETCH(QList<QList<qsizetype>>, expected);
        QCOMPARE(got, expected);
    }

    // Titles are relative to 12 March 2026, which dayTitle() passes as today. The two nearest days
    // have words of their own; from then on it is weekday, month and day.
    void dayTitle_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today") << QDate(2026, 3, 12) << u"Today"_qs;
        QTest::newRow("yesterday") << QDate(2026, 3, 11) << u"Yesterday"_qs;
        QTest::newRow("three days ago") << QDate(2026, 3, 9) << u"Monday, March 9"_qs;
        QTest::newRow("an earlier year shows no year") << QDate(2024, 6, 1) << u"Saturday, June 1"_qs;
    }
    void dayTitle() {
        QFETCH(QDate, day);
        QFETCH(QString, expected);
        QCOMPARE(recordings::dayTitle(day, QDate(2026, 3, 12), us), expected);
        // The same for all rows: names and the order of day and month come from the locale given,
        // so the day stands before the month here, where the US title has "March 9".
        QCOMPARE(recordings::dayTitle(QDate(2026, 3, 9), QDate(2026, 3, 12), QLocale(QLocale::German)),
                 u"Montag, 9 März"_qs);
    }

    // The list's sections follow the time zone asked at each rebuild.
    void sectionsFollowTheTimeZone() {
        ShellRig rig(fixture::empty);
        rig.library->upsertRecording(
            recordingOf(RecordingKind::meeting, u"late"_qs,
                        QDateTime(QDate(2026, 3, 11), QTime(23, 30), QTimeZone::utc())));
        rig.library->upsertRecording(
            recordingOf(RecordingKind::meeting, u"early"_qs,
                        QDateTime(QDate(2026, 3, 12), QTime(0, 30), QTimeZone::utc())));
        // Built while the rig's clock still has its first zone, in which 23:30 UTC on the 11th is
        // yesterday and 00:30 on the 12th is today.
        RecordingsModel list(RecordingKind::meeting, *rig.library, rig.clock);
        // SectionRole gives a section's key as text, and sectionTitle turns that key into the
        // heading a reader sees. The titles come out in row order, newest first.
        const auto titles = [&list] {
            QStringList out;
            for (int row = 0; row < list.rowCount(); ++row)
                out << RecordingsModel::sectionTitle(
                    list.data(list.index(row), RecordingsModel::SectionRole).toString());
            return out;
        };
        QCOMPARE(titles(), (QStringList{u"Today"_qs, u"Yesterday"_qs}));
        rig.clock.setTimeZone(QTimeZone("Europe/Berlin"));
        list.refresh();
        // Berlin is one hour ahead in mid-March, so 23:30 UTC on the 11th becomes 00:30 on the
        // 12th and both recordings share a day.
        QCOMPARE(titles(), (QStringList{u"Today"_qs, u"Today"_qs}));
    }

    // Where the selection goes when the selected recording is deleted: the row below, else above, else
    // none; a recording the search hides leaves the selection alone.
    void deleteMovesTheSelection_data() {
        // deleted, selected and expected are positions in the list of ids that the test builds, so
        // they name recordings and not rows: with the query "bravo", recording 1 is in row 0.
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("middle: the row below") << 1 << QString() << 1 << 2;
        QTest::newRow("last: the row above") << 2 << QString() << 2 << 1;
        QTest::newRow("first: the row below") << 0 << QString() << 0 << 1;
        // The query leaves bravo as the one row. alpha and charlie are still in the library, but a
        // row the user cannot see is not a place for the selection to go.
        QTest::newRow("only shown row: none") << 1 << u"bravo"_qs << 1 << -1;
        // bravo has no row under this query, so there is no neighbour to move to, and the
        // selection keeps its id even after the delete.
        QTest::newRow("hidden by the search: unchanged") << 1 << u"alpha"_qs << 1 << 1;
        QTest::newRow("another row: unchanged") << 0 << QString() << 2 << 2;
    }
    void deleteMovesTheSelection() {
        QFETCH(int, deleted);
        QFETCH(QString, query);
        QFETCH(int, selected);
        QFETCH(int, expected);
        ShellRig rig(fixture::empty);
        QList<QUuid> ids;
        int n = 0;
        for (const QString& t : {u"alpha"_qs, u"bravo"_qs, u"charlie"_qs}) {
            // n grows before it is used, so the dates are 60, 120 and 180 seconds back and the
            // unfiltered rows stand in the order of ids.
            Recording r = recordingOf(RecordingKind::meeting, t, rigNow.addSecs(-60 * ++n));
            rig.library->upsertRecording(r);
            ids << r.id;
        }
        // Declared before the pages because the callback below holds a reference to it; it has to
        // outlive them.
        int widgetRefreshes = 0;
        // The pages are put together by hand here, not taken from the rig, so that the widget
        // refresh can be counted. The services point at objects of the rig, which is declared
        // first and so is destroyed last.
        RecordingPages::Services services;
        services.library = rig.library.get();
        services.appState = rig.appState.get();
        services.recorder = rig.recorder.get();
        services.clock = &rig.clock;
        services.scheduleWidgetRefresh = [&widgetRefreshes] { ++widgetRefreshes; };
        services.soundServer = rig.sound;
        services.timers = &rig.timers;
        services.enqueue = [](const QUuid&) {};
        RecordingPages pages(services);
        RecordingsPageModel& page = pages.page(RecordingKind::meeting);
        // Has to come first: appear() clears the query and may choose a selection, which would
        // undo the two lines after it.
        page.appear();
        page.setQuery(query);
        rig.appState->setSelectedRecording(ids[selected]);
        // Deleting takes two steps. The request just opens the question; the recording goes when
        // confirmDelete() is called.
        page.requestDelete(ids[deleted]);
        QVERIFY(page.asking());
        page.confirmDelete();
        QVERIFY(!page.asking());
        QVERIFY(!rig.library->findRecording(ids[deleted]));
        // A null id means that nothing is selected. The widget refresh is checked after it:
        // exactly one for one confirmed delete, wherever the selection went.
        QCOMPARE(rig.appState->selectedRecording(), expected < 0 ? QUuid() : ids[expected]);
        QCOMPARE(widgetRefreshes, 1);
    }

    // The question may be asked about a running recording, with its real title, but confirming it
    // closes the question without deleting and leaves the selection where it was.
    void runningRecordingIsNeverDeleted() {
        ShellRig rig(fixture::empty);
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::meeting);
        page.appear();
        rig.startRecording(RecordingKind::meeting, {0.5f}, 3);
        // activeID() is an optional, and reading it is valid here because startRecording has just
        // made a recording active.
        const QUuid running = *rig.recorder->activeID();
        page.requestDelete(running);
        QCOMPARE(page.deleteTitle(), u"Delete “%1”?"_qs.arg(rig.library->findRecording(running)->title));
        page.confirmDelete();
        QVERIFY(!page.asking());
        QVERIFY(rig.library->findRecording(running));
        QCOMPARE(rig.appState->selectedRecording(), running);
        rig.stopRecording();
    }

    // Requests from the views of one recording reach only the page on screen; the newest one wins.
    void deleteRequests() {
        ShellRig rig(fixture::empty);
        Recording a = recordingOf(RecordingKind::note, u"first"_qs);
        Recording b = recordingOf(RecordingKind::note, u"second"_qs);
        rig.library->upsertRecording(a);
        rig.library->upsertRecording(b);
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::note);
        DeleteRequest& request = rig.recordings->deleteRequest();

        request.request(a.id); // no page on screen
        QVERIFY(!page.asking());
        page.appear();
        QVERIFY(!page.asking()); // not picked up later
        // A null id and a text that is no id are both dropped, so no question opens about a
        // recording that cannot be named.
        request.request(QUuid());
        request.requestText(u"not an id"_qs);
        QVERIFY(!page.asking());
        request.request(a.id);
        request.request(b.id);
        // The second request has taken the place of the first; they do not queue up, so one
        // question is open at a time.
        QCOMPARE(page.pendingDelete(), b.id);
        QCOMPARE(page.deleteTitle(), u"Delete “second”?"_qs);
        // The library lost it meanwhile: the fallback word, and confirming still asks the library.
        rig.library->deleteRecording(b.id);
        // The title is looked up when it is read, not kept from the request. That is why it
        // changes here although no one asked again.
        QCOMPARE(page.deleteTitle(), u"Delete “voice note”?"_qs);
        page.confirmDelete();
        QVERIFY(!page.asking());
        page.disappear();
        request.request(a.id);
        QVERIFY(!page.asking());
        // "first" was asked for three times and never confirmed for, so it must still be there.
        QVERIFY(rig.library->findRecording(a.id));
    }

    // One recorder serves all kinds. While it records a meeting, the meetings page shows it live
    // and the notes page cannot start another, but adding a file needs no recorder and stays
    // possible.
    void headerWhileAMeetingRecords_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("newEnabled");
        QTest::newRow("meetings: the banner") << RecordingKind::meeting << true << false;
        QTest::newRow("notes: a disabled button") << RecordingKind::note << false << false;
        QTest::newRow("files: an enabled button") << RecordingKind::file << false << true;
    }
    void headerWhileAMeetingRecords() {
        QFETCH(RecordingKind, kind);
        ShellRig rig(fixture::empty);
        RecordingsPageModel& page = rig.recordings->page(kind);
        QVERIFY(!page.live());
        QVERIFY(page.newEnabled());
        // 24 levels that all differ, so a page that kept the wrong ones or put them in another
        // order would not pass.
        QList<float> levels;
        for (int i = 0; i < 24; ++i)
            levels << float(i) / 24.0f;
        rig.startRecording(RecordingKind::meeting, levels, 65);
        QFETCH(bool, live);
        QFETCH(bool, newEnabled);
        QCOMPARE(page.live(), live);
        QCOMPARE(page.newEnabled(), newEnabled);
        // Checked on all three pages, also on those that are not live: 65 seconds read as 1:05,
        // and the levels are the last 12 of the 24.
        QCOMPARE(page.elapsedText(), u"1:05"_qs);
        QCOMPARE(page.levels(), levels.mid(12));
        rig.stopRecording();
        QVERIFY(!page.live());
        QVERIFY(page.newEnabled());
    }

    void newRecordingByKind() {
        ShellRig rig(fixture::empty);
        // For files, "new" opens the file chooser, which the rig counts, and leaves the recorder
        // alone.
        rig.recordings->page(RecordingKind::file).newRecording();
        QCOMPARE(rig.filesChosen, 1);
        QVERIFY(!rig.recorder->isRecording());
        rig.recordings->page(RecordingKind::note).newRecording();
        // Recording does not have to be running when newRecording() returns, so this waits with
        // the event loop turning.
        QTRY_VERIFY(rig.recorder->isRecording());
        QCOMPARE(rig.recorder->activeKind(), RecordingKind::note);
        // The recorder selects what it started.
        QCOMPARE(rig.recordings->page(RecordingKind::note).selectedId(),
                 rig.recorder->activeID()->toString(QUuid::WithoutBraces));
        rig.stopRecording();
    }

    void linkSubmission_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("submitted");
        QTest::addColumn<QString>("imported");
        QTest::newRow("only spaces stay") << u"   \n"_qs << false << QString();
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("trimmed") << u"  http://127.0.0.1:9/talk.mp3 \n"_qs << true
                                 << u"http://127.0.0.1:9/talk.mp3"_qs;
    }
    // canSubmitLink and submitLink must agree on the same text, since one decides whether the link
    // may be sent and the other sends it. The recording is in the library as soon as submitLink
    // returns, with the trimmed link as its source; nothing here waits for a download.
    void linkSubmission() {
        QFETCH(QString, typed);
        QFETCH(bool, submitted);
        QFETCH(QString, imported);
        ShellRig rig(fixture::empty);
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::file);
        QCOMPARE(page.canSubmitLink(typed), submitted);
        QCOMPARE(page.submitLink(typed), submitted);
        const QList<Recording>& all = rig.library->recordings();
        QCOMPARE(all.size(), submitted ? 1 : 0);
        if (submitted)
            QCOMPARE(all.first().sourceURL.value_or(QString()), imported);
    }

    // Every local file dropped is imported on its own, whatever its type; links are skipped.
    void drops() {
        ShellRig rig(fixture::empty);
        QTemporaryFile text(rig.dir.path() + u"/notes-XXXXXX.txt"_qs);
        // open() creates the file under a name of its own inside the rig's folder, and fileName()
        // is usable from then on. The flush below puts the text on disk before the import looks at
        // it.
        QVERIFY(text.open());
        text.write("not audio at all");
        text.flush();
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::meeting);
        // The result says whether the drop held a local file: a link alone and an empty drop are
        // both refused.
        QVERIFY(!page.handleDrop({QUrl(u"http://127.0.0.1:9/a.mp3"_qs)}));
        QVERIFY(!page.handleDrop({}));
        // One link and the same file twice. The link is skipped and the file is imported twice, as
        // repeats are not merged.
        QVERIFY(page.handleDrop({QUrl(u"http://127.0.0.1:9/a.mp3"_qs), QUrl::fromLocalFile(text.fileName()),
                                 QUrl::fromLocalFile(text.fileName())}));
        QCOMPARE(rig.library->recordings().size(), 0); // after the drop is answered
        QTRY_COMPARE(rig.library->recordings().size(), 2);
        // The drop landed on the meetings page, and the recordings are still of kind file: the
        // page does not decide the kind.
        for (const Recording& r : rig.library->recordings())
            QCOMPARE(r.kind, RecordingKind::file);
    }

    // Coming on screen: a fresh search and inspector, nothing pending, and a selection of the page's kind.
    void appear() {
        ShellRig rig(fixture::empty);
        Recording meeting = recordingOf(RecordingKind::meeting, u"m"_qs, rigNow.addSecs(-10));
        Recording older = recordingOf(RecordingKind::note, u"older"_qs, rigNow.addSecs(-30));
        Recording newer = recordingOf(RecordingKind::note, u"newer"_qs, rigNow.addSecs(-20));
        for (const Recording& r : {meeting, older, newer})
            rig.library->upsertRecording(r);
        rig.appState->setSelectedRecording(meeting.id);
        RecordingsPageModel& notes = rig.recordings->page(RecordingKind::note);
        // The next three lines leave the page with a query, a closed inspector and an open
        // question, so that appear() has something to clear.
        notes.setQuery(u"older"_qs);
        notes.setShowInspector(false);
        notes.requestDelete(older.id);
        QCOMPARE(notes.selectedId(), QString()); // a meeting is not the notes page's
        notes.appear();
        QCOMPARE(notes.query(), QString());
        QVERIFY(notes.showInspector());
        QVERIFY(!notes.asking());
        // The selection was a meeting, which the notes page does not take over, so it picks its
        // newest note. "older" was named by both the query and the request and must not win.
        QCOMPARE(rig.appState->selectedRecording(), newer.id);
        // This text has braces, while selectedId() gives ids without them; select() accepts it as
        // it is.
        notes.select(older.id.toString());
        notes.appear();
        // A second appear() keeps a selection that is already of the page's kind, so coming back
        // to a page does not jump to the newest row.
        QCOMPARE(rig.appState->selectedRecording(), older.id);
        // A kind without recordings clears the selection.
        rig.recordings->page(RecordingKind::file).appear();
        QCOMPARE(rig.appState->selectedRecording(), QUuid());
        QCOMPARE(rig.recordings->page(RecordingKind::file).emptyDetailTitle(), u"Drop a file here"_qs);
        QCOMPARE(notes.emptyDetailTitle(), u"Pick one on the left"_qs);
    }

    void inspectorColumn_data() {
        QTest::addColumn<Recording::Status>("status");
        QTest::addColumn<bool>("ready");
        QTest::newRow("ready") << Recording::Status::ready << true;
        QTest::newRow("transcribing") << Recording::Status::transcribing << false;
        QTest::newRow("failed") << Recording::Status::failed << false;
    }
    void inspectorColumn() {
        QFETCH(Recording::Status, status);
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::file, u"f"_qs);
        r.status = status;
        rig.library->upsertRecording(r);
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::file);
        // Set up before appear(), so the selection made there is counted as well.
        QSignalSpy changed(&page, &RecordingsPageModel::selectionChanged);
        page.appear();
        QFETCH(bool, ready);
        QCOMPARE(page.selectionReady(), ready);
        if (status != Recording::Status::ready) {
            // It opens by itself once the recording becomes ready.
            rig.library->updateRecording(r.id, [](Recording& x) { x.status = Recording::Status::ready; });
            QVERIFY(page.selectionReady());
            // One change for the selection that appear() makes and one for the status. The second
            // must be announced although the selected id stays the same, or a view would not learn
            // that the inspector can open.
            QVERIFY(changed.count() >= 2);
        }
    }

    void keyboardSelection() {
        ShellRig rig(fixture::empty);
        QList<QUuid> ids;
        for (int i = 0; i < 3; ++i) {
            Recording r =
                recordingOf(RecordingKind::meeting, u"m%1"_qs.arg(i), rigNow.addSecs(-60 * (i + 1)));
            rig.library->upsertRecording(r);
            ids << r.id;
        }
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::meeting);
        page.appear();
        QCOMPARE(rig.appState->selectedRecording(), ids[0]);
        // Moving up from the first row stays there and does not wrap round to the last.
        page.moveSelection(-1);
        QCOMPARE(rig.appState->selectedRecording(), ids[0]);
        page.moveSelection(1);
        page.moveSelection(1);
        // One step more than there are rows below: from row 0 the steps lead to 1, then 2, and the
        // third stays at 2.
        page.moveSelection(1);
        QCOMPARE(rig.appState->selectedRecording(), ids[2]);
        // The keyboard's delete asks about the selected recording in the same way as a request by
        // id; nothing is deleted yet.
        page.requestDeleteSelected();
        QCOMPARE(page.pendingDelete(), ids[2]);
    }

    // The fixture's recordings name audio files that are not on disk: they are listed all the same.
    void recordingsWithoutAudioStillList() {
        ShellRig rig(fixture::typical);
        int meetings = 0;
        for (const Recording& r : rig.library->recordings()) {
            // Makes sure the fixture really has no audio on disk. If it had, the count below would
            // prove nothing about missing files.
            QVERIFY(rig.library->audioFilePaths(r).isEmpty());
            meetings += r.kind == RecordingKind::meeting;
        }
        // Without this, a fixture that had no meetings would pass by comparing 0 with 0.
        QVERIFY(meetings > 0);
        QCOMPARE(rig.recordings->page(RecordingKind::meeting).list()->count(), meetings);
    }
};

int main(int argc, char** argv) {
    // Qt chooses the platform plugin while QGuiApplication is constructed, so this has to be set
    // before that. With offscreen the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("TALVO_NO_MOTION", "1");
    QGuiApplication app(argc, argv);
    // For code that uses the default locale instead of being given one, so its texts match the
    // English ones expected here.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestRecordings test;
    // The result is the number of failed tests, so the process exits with 0 when they all pass.
    // The arguments go through to Qt Test, which lets a single test be run by its name.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_recordings.moc"
