// The history page's list model: the search, the day cards, the details and totals texts, the row
// commands, the expanded row and the focus from elsewhere, and the row-by-row updates that keep the list
// view's place when the library or the search changes.

#include "HistoryRig.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace talvo;
using namespace talvo::test;

namespace {

// The expected texts in these tests are US English, such as "3:41 PM", "12,480" and "Tuesday,
// March 10". The free text functions get this locale as an argument, while the model's texts rely
// on it being the default.
const QLocale us(QLocale::English, QLocale::UnitedStates);

// Every call draws a new id, so a test that later names a dictation by id must keep the object it
// passed to the rig. Leaving raw out gives a null string, which means the raw text equals the
// text; an empty but non-null string would be kept as an empty raw text.
Dictation dictation(const QString& text, const QDateTime& date, std::optional<QString> app = std::nullopt,
                    const QString& raw = {}) {
    // The values fill the fields by position, so a field added or moved in Dictation shifts what
    // lands where. The length and the clip have no parameter here; tests that need them set them
    // on the result.
    Dictation d{QUuid::createUuid(), date, text, raw.isNull() ? text : raw, std::move(app), std::nullopt, 0,
                std::nullopt};
    return d;
}

// Reads one role from top to bottom through data(), the way a view does. toString() turns flags
// into "true" and "false" and counts into digits, which is why bool and number roles are compared
// with string lists.
QStringList column(const HistoryModel& model, int role) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.data(model.index(r), role).toString();
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. Each test that needs a model builds its own rig, so the default locale is the one
// thing set for them all and the tests can run alone or in any order.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. A QLocale made without arguments takes the default at that
    // moment, so it must be set before any rig builds a model.
    void initTestCase() { QLocale::setDefault(us); }

    void filter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("shown");
        QTest::newRow("empty query shows all") << "hello" << "" << "" << "" << true;
        QTest::newRow("spaces and newlines show all") << "hello" << "" << "" << "  \n\t " << true;
        QTest::newRow("upper-case query finds the app") << "note" << "Mail" << "" << "MAIL" << true;
        QTest::newRow("upper-case query finds the text") << "check the Mail" << "" << "" << "MAIL" << true;
        QTest::newRow("query is trimmed") << "ship it" << "" << "" << "  ship \n" << true;
        // Trimming touches only the ends of the query. The two spaces inside stay, and "ship  it"
        // is not a part of "ship it".
        QTest::newRow("inner spaces must match") << "ship it" << "" << "" << "ship  it" << false;
        QTest::newRow("raw text is not searched") << "Hello." << "" << "uh hello" << "uh" << false;
        QTest::newRow("cafe does not find café") << "un café" << "" << "" << "cafe" << false;
        // A plain substring search would find the four letters that stand before the combining
        // accent. The row passes only if letter and accent are taken as one character, so that
        // both spellings of é behave alike.
        QTest::newRow("cafe does not find a combining accent") << u"un cafe\u0301"_qs << "" << "" << "cafe" << false;
        // The query has é as one code point and the text has e plus U+0301. They must compare
        // equal, yet accents may not simply be dropped, or the rows with "cafe" on one side would
        // match too.
        QTest::newRow("café finds the decomposed form") << u"un cafe\u0301"_qs << "" << "" << "café" << true;
        QTest::newRow("accent-free text found with accents") << "cafe" << "" << "" << "café" << false;
        QTest::newRow("app name without a match") << "note" << "Slack" << "" << "mail" << false;
        QTest::newRow("right-to-left text") << "שלום עולם" << "" << "" << "עולם" << true;
        QTest::newRow("emoji") << "ship it 🚀 now" << "" << "" << "🚀" << true;
    }
    void filter() {
        QFETCH(QString, text);
        QFETCH(QString, app);
        QFETCH(QString, raw);
        QFETCH(QString, query);
        QFETCH(bool, shown);
        // In the table an empty app means no app and an empty raw text means the same as the text,
        // so no row can stand for an app whose name is the empty string.
        Dictation d = dictation(text, QDateTime::currentDateTimeUtc(),
                                app.isEmpty() ? std::nullopt : std::optional(app), raw.isEmpty() ? text : raw);
        // The free function is checked first, so a failure here points to the matching rule and a
        // later one to the way the model applies it.
        QCOMPARE(history::matches(d, query), shown);

        // The model filters the same way.
        HistoryRig rig;
        rig.open({d});
        rig.model->setQuery(query);
        QCOMPARE(rig.model->rowCount(), shown ? 1 : 0);
    }

    void rawTextComparison_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("differs");
        QTest::newRow("same") << "Hello there." << "Hello there." << false;
        // White space at both ends is ignored, line breaks included. Everything between is
        // compared exactly, as the rows below show for case, inner spaces and punctuation.
        QTest::newRow("only end spaces and line breaks") << "Hello there." << "  Hello there.\n\n" << false;
        QTest::newRow("letter case") << "Hello there." << "hello there." << true;
        QTest::newRow("inner spacing") << "Hello there." << "Hello  there." << true;
        QTest::newRow("punctuation") << "Hello there." << "hello there" << true;
    }
    void rawTextComparison() {
        QFETCH(QString, text);
        QFETCH(QString, raw);
        QFETCH(bool, differs);
        Dictation d = dictation(text, QDateTime::currentDateTimeUtc(), std::nullopt, raw);
        QCOMPARE(history::rawTextDiffers(d), differs);
        HistoryRig rig;
        rig.open({d});
        QCOMPARE(rig.model->data(rig.model->index(0), HistoryModel::RawDiffersRole).toBool(), differs);
    }

    void details_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("app");
        QTest::addColumn<int>("words");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("expected");
        QTest::newRow("everything") << QTime(15, 41) << "Mail" << 12 << 5.4 << u"3:41 PM · Mail · 12 words · 0:05"_qs;
        // A missing app and a zero length drop out together with their separator, so no empty part
        // is left between two dots.
        QTest::newRow("no app, no length") << QTime(9, 2) << "" << 3 << 0.0 << u"9:02 AM · 3 words"_qs;
        // This line has no singular form, unlike the totals, which say "1 word". The length goes
        // over into minutes: 65 seconds read 1:05. Five minutes past midnight is 12:05 AM in the
        // 12-hour clock.
        QTest::newRow("one word stays plural") << QTime(0, 5) << "" << 1 << 65.0 << u"12:05 AM · 1 words · 1:05"_qs;
    }
    void details() {
        QFETCH(QTime, time);
        QFETCH(QString, app);
        QFETCH(int, words);
        QFETCH(double, duration);
        QFETCH(QString, expected);
        QStringList text;
        // The word count is not handed over but has to come from the text itself, so the text is
        // built with exactly that many words, one space apart.
        for (int i = 0; i < words; ++i)
            text << QStringLiteral("word");
        // In Berlin, 14:41 UTC is 15:41 local time.
        const QTimeZone berlin("Europe/Berlin");
        // The table's time is Berlin time and is stored as UTC, an hour earlier in January. Text
        // made without the zone would show 2:41 PM instead of 3:41 PM.
        Dictation d = dictation(text.join(u' '), QDateTime(QDate(2026, 1, 8), time, berlin).toUTC(),
                                app.isEmpty() ? std::nullopt : std::optional(app));
        d.duration = duration;
        QCOMPARE(history::detailsText(d, berlin, us), expected);
    }

    void dayTitles_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("title");
        QTest::newRow("today") << QDate(2026, 3, 12) << "Today";
        QTest::newRow("yesterday") << QDate(2026, 3, 11) << "Yesterday";
        QTest::newRow("two days ago") << QDate(2026, 3, 10) << "Tuesday, March 10";
        // This day lies 17 days before the fixed today, 12 March 2026. From two days back on, the
        // title is weekday, month and day, however old the date is.
        QTest::newRow("more than a week back") << QDate(2026, 2, 23) << "Monday, February 23";
        // As the year is left out, days of different years can carry titles of the same form; the
        // title alone does not identify a day.
        QTest::newRow("last year, no year shown") << QDate(2025, 12, 31) << "Wednesday, December 31";
    }
    void dayTitles() {
        QFETCH(QDate, day);
        QFETCH(QString, title);
        QCOMPARE(history::dayTitle(day, QDate(2026, 3, 12), us), title);
    }

    void totals_data() {
        QTest::addColumn<qint64>("words");
        QTest::addColumn<qint64>("dictations");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped") << qint64(12480) << qint64(317) << "12,480 words · 317 dictations";
        QTest::newRow("none") << qint64(0) << qint64(0) << "0 words · 0 dictations";
        // Each of the two nouns follows its own number, and only 1 takes the singular; the row
        // above shows that 0 takes the plural.
        QTest::newRow("one of each") << qint64(1) << qint64(1) << "1 word · 1 dictation";
    }
    void totals() {
        QFETCH(qint64, words);
        QFETCH(qint64, dictations);
        QFETCH(QString, text);
        QCOMPARE(history::totalsText(words, dictations, us), text);
    }

    // Days are the user's calendar days: across midnight and across a year's end, in the user's zone.
    void dayCardsAcrossMidnightAndYears() {
        const QTimeZone berlin("Europe/Berlin");
        // 00:10 on 1 January 2026 in Berlin.
        const QDateTime now(QDate(2026, 1, 1), QTime(0, 10), berlin);
        // In UTC this moment is still 23:10 on 31 December 2025. A model that took its days from
        // UTC would call 31 December today and fail the titles below.
        HistoryRig rig(now.toUTC(), berlin);
        // In Berlin these fall at 00:05 on 1 January, 23:55 and 21:10 on 31 December, and on 30
        // December 2024. The first two are ten minutes apart and still belong to different days.
        const QList<Dictation> list{
            dictation(QStringLiteral("just after midnight"), now.addSecs(-5 * 60)),
            dictation(QStringLiteral("just before midnight"), now.addSecs(-15 * 60)),
            dictation(QStringLiteral("earlier that evening"), now.addSecs(-3 * 3600)),
            dictation(QStringLiteral("a year back"), now.addYears(-1).addDays(-2)),
        };
        rig.open(list);
        HistoryModel& m = *rig.model;
        QCOMPARE(column(m, HistoryModel::DayTitleRole),
                 (QStringList{"Today", "Yesterday", "Yesterday", "Monday, December 30"}));
        // A day with a single row has both its first and its last flag set, as rows 0 and 3 do.
        // The count belongs to the day and is repeated on each of its rows, so both rows of 31
        // December say 2.
        QCOMPARE(column(m, HistoryModel::FirstOfDayRole), (QStringList{"true", "true", "false", "true"}));
        QCOMPARE(column(m, HistoryModel::LastOfDayRole), (QStringList{"true", "false", "true", "true"}));
        QCOMPARE(column(m, HistoryModel::DayCountRole), (QStringList{"1", "2", "2", "1"}));

        // A day later the page, shown again, titles the same days anew.
        rig.fx.clock.setNow(now.addDays(1).toUTC());
        // The spy starts after the clock has moved, so it sees only what is reported from here on.
        // A view keeps showing the old titles unless dataChanged tells it to read them again.
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        m.pageShown();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(column(m, HistoryModel::DayTitleRole),
                 (QStringList{"Yesterday", "Wednesday, December 31", "Wednesday, December 31", "Monday, December 30"}));
    }

    // The day cards go newest day first whatever the order of the library's list (a file edited by hand,
    // or written by an older program); within a day the rows keep the library's order.
    void dayCardsNewestDayFirstWhateverTheFileOrder_data() {
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("newest first") << QStringList{"may late", "may early", "march", "january"}
                                      << QStringList{"may late", "may early", "march", "january"};
        // Within 22 May "may early" stays ahead of "may late", since the file has them so. The
        // order is therefore by day alone and stable; sorting by full time would swap the two.
        QTest::newRow("oldest first") << QStringList{"january", "march", "may early", "may late"}
                                      << QStringList{"may early", "may late", "march", "january"};
        QTest::newRow("mixed") << QStringList{"january", "may late", "march", "may early"}
                               << QStringList{"may late", "may early", "march", "january"};
    }
    void dayCardsNewestDayFirstWhateverTheFileOrder() {
        QFETCH(QStringList, file);
        QFETCH(QStringList, rows);
        // The times are keyed by the text, so each table row can list the same four dictations in
        // another order without repeating their dates.
        const QHash<QString, QDateTime> dates{
            {"may late", QDateTime(QDate(2025, 5, 22), QTime(18, 0), QTimeZone::utc())},
            {"may early", QDateTime(QDate(2025, 5, 22), QTime(8, 0), QTimeZone::utc())},
            {"march", QDateTime(QDate(2025, 3, 15), QTime(12, 0), QTimeZone::utc())},
            {"january", QDateTime(QDate(2025, 1, 2), QTime(12, 0), QTimeZone::utc())},
        };
        QList<Dictation> list;
        for (const QString& text : file)
            list << dictation(text, dates[text]);
        HistoryRig rig;
        rig.open(list);
        HistoryModel& m = *rig.model;
        // The tester follows the model's signals from here to the end of the test and fails it
        // when they do not fit the row count or the data. Every change below is checked this way
        // as well.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(column(m, HistoryModel::TextRole), rows);
        // The cards are the same for all three file orders. The titles are dates rather than
        // "Today" or "Yesterday", which needs the rig's clock to stand later than 23 May 2025.
        QCOMPARE(column(m, HistoryModel::DayTitleRole),
                 (QStringList{"Thursday, May 22", "Thursday, May 22", "Saturday, March 15", "Thursday, January 2"}));
        QCOMPARE(column(m, HistoryModel::DayCountRole), (QStringList{"2", "2", "1", "1"}));
        QCOMPARE(column(m, HistoryModel::FirstOfDayRole), (QStringList{"true", "false", "true", "true"}));

        // A new dictation comes in as one row on top; a search and its end keep the days' order.
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        rig.library->addDictation(dictation(QStringLiteral("today"), rig.fx.clock.now()));
        QCOMPARE(column(m, HistoryModel::TextRole), QStringList{"today"} + rows);
        // Each of the five texts contains an "a", so this search hides nothing and must leave the
        // order alone.
        m.setQuery(QStringLiteral("a"));
        QCOMPARE(column(m, HistoryModel::TextRole), QStringList{"today"} + rows);
        // "ar" occurs in "early", "march" and "january" but not in "today" or "may late". One row
        // of 22 May goes and the other stays, and ending the search has to put the lost one back
        // in its old place within the day.
        m.setQuery(QStringLiteral("ar"));
        QCOMPARE(column(m, HistoryModel::TextRole), (QStringList{"may early", "march", "january"}));
        m.setQuery(QString());
        QCOMPARE(column(m, HistoryModel::TextRole), QStringList{"today"} + rows);
        QCOMPARE(reset.size(), 0);
    }

    // While the page stays open, midnight turns "Today" into "Yesterday" without the page being shown
    // again. The model's timer goes off at the local midnight the clock gives; until the clock has
    // passed it, the titles stay.
    void dayTitlesAtMidnight() {
        const QTimeZone berlin("Europe/Berlin");
        // Midnight is 300 ms away, so the model's timer goes off during the 500 ms wait below,
        // while the rig's clock still shows this time.
        const QDateTime beforeMidnight(QDate(2026, 3, 12), QTime(23, 59, 59, 700), berlin);
        HistoryRig rig(beforeMidnight.toUTC(), berlin);
        rig.open({dictation(QStringLiteral("this evening"), beforeMidnight.addSecs(-3600)),
                  dictation(QStringLiteral("the day before"), beforeMidnight.addDays(-1))});
        HistoryModel& m = *rig.model;
        QCOMPARE(column(m, HistoryModel::DayTitleRole), (QStringList{"Today", "Yesterday"}));
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QTest::qWait(500); // the timer went off with the clock standing still before midnight
        QCOMPARE(column(m, HistoryModel::DayTitleRole), (QStringList{"Today", "Yesterday"}));
        QVERIFY(changed.isEmpty());

        // The clock now shows 1.7 seconds past midnight. Nothing calls the model, so the new
        // titles can come only from a timer it has set again after the early one; a timer that ran
        // just once would leave "Today" standing.
        rig.fx.clock.setNow(beforeMidnight.addSecs(2).toUTC());
        // The change arrives through the event loop, which this macro keeps running while it
        // compares again and again. A plain QCOMPARE would look too soon.
        QTRY_COMPARE(column(m, HistoryModel::DayTitleRole), (QStringList{"Yesterday", "Wednesday, March 11"}));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(m.resets(), 0);
    }

    // The library says only that its list changed; the model reports rows.
    void differenceUpdates() {
        HistoryRig rig;
        const QDateTime now = rig.fx.clock.now();
        QList<Dictation> list;
        for (int i = 0; i < 8; ++i)
            list << dictation(QStringLiteral("dictation %1").arg(i), now.addSecs(-3600 * i));
        rig.open(list);
        HistoryModel& m = *rig.model;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies are made after the library is opened, so the first filling of the list is not
        // counted.
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

        // A new dictation: one row at the top; the old first row of today loses its heading.
        rig.library->addDictation(dictation(QStringLiteral("new"), now.addSecs(60)));
        QCOMPARE(inserted.size(), 1);
        // The arguments of rowsInserted are the parent, the first row and the last row. First and
        // last both 0 mean a single row at the top.
        QCOMPARE(inserted[0][1].toInt(), 0);
        QCOMPARE(inserted[0][2].toInt(), 0);
        QCOMPARE(m.data(m.index(0), HistoryModel::TextRole).toString(), u"new"_qs);
        QVERIFY(m.data(m.index(0), HistoryModel::FirstOfDayRole).toBool());
        QVERIFY(!m.data(m.index(1), HistoryModel::FirstOfDayRole).toBool());
        // Row 1 has to lie inside some reported range, whatever its size: 1 to 1 and 0 to 8 both
        // count, 0 to 0 does not. Without that signal a view would go on drawing the heading on
        // the old first row.
        bool headingMoved = false;
        for (const auto& args : changed)
            headingMoved |= args[0].toModelIndex().row() <= 1 && args[1].toModelIndex().row() >= 1;
        QVERIFY(headingMoved);

        // Two dictations apart: two removals, the rows between stay.
        rig.library->deleteDictations({list[2].id, list[5].id});
        // With the new row on top, the two stood at rows 3 and 6. They do not touch, so they
        // cannot go in one removal, and 9 rows become 7.
        QCOMPARE(removed.size(), 2);
        QCOMPARE(m.rowCount(), 7);
        QVERIFY(!column(m, HistoryModel::TextRole).contains(u"dictation 2"_qs));

        // A search: rows by rows as well.
        m.setQuery(QStringLiteral("dictation 1"));
        // The numbers run from 0 to 7, so no "dictation 10" can match as well.
        QCOMPARE(column(m, HistoryModel::TextRole), QStringList{u"dictation 1"_qs});
        m.setQuery(QString());
        QCOMPARE(m.rowCount(), 7);

        // Clearing: every row goes in one removal.
        removed.clear();
        rig.library->clearDictations();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(m.resets(), 0);
    }

    // A search walks from one list to the next: a few runs of rows change row by row; when most rows
    // change, the rows in place take their new dictations and only the length changes at the end. Either
    // way the rows are the filtered library, in its order, and the model never resets.
    void searchDifference_data() {
        QTest::addColumn<QStringList>("queries");
        // How often, over all the queries of a row, the model gives up row-by-row changes and puts
        // new dictations into the rows in place.
        QTest::addColumn<int>("replacements");
        // 300 dictations: "alpha", "beta" and "gamma" in turn, with "alpha" and "beta" in hours apart.
        QTest::newRow("few runs") << QStringList{"gamma 29", "gamma 2", ""} << 0;
        // Every third row stays, so 100 separate runs of two rows would have to be removed. That
        // is too many single steps, and the rows are replaced once.
        QTest::newRow("every other row goes") << QStringList{"alpha"} << 1;
        QTest::newRow("and comes back") << QStringList{"alpha", ""} << 2;
        // The two results have 100 rows each and none in common. The second replacement therefore
        // changes what the rows hold but not how many there are.
        QTest::newRow("one interleaving for another") << QStringList{"alpha", "beta"} << 2;
        // Only "beta" replaces rows. Going to the empty result is one removal, and since all three
        // names contain an "a", the last query brings in all 300 rows as one insertion.
        QTest::newRow("shorter, then empty, then longer") << QStringList{"beta", "zzz", "a"} << 1;
        // "gamma 99" is the last of the 100 gamma rows, so the second step is a single removal of
        // the 99 before it.
        QTest::newRow("many to few") << QStringList{"gamma", "gamma 99"} << 1;
    }
    void searchDifference() {
        QFETCH(QStringList, queries);
        QFETCH(int, replacements);
        HistoryRig rig;
        const QDateTime now = rig.fx.clock.now();
        const QStringList names{"alpha", "beta", "gamma"};
        QList<Dictation> list;
        // Names change from row to row and the number goes up every third one: row 0 is "alpha 0",
        // row 3 "alpha 1", row 299 "gamma 99". At ten minutes a row the list covers almost 50
        // hours, so it touches at least three days and the day cards are tested too.
        for (int i = 0; i < 300; ++i)
            list << dictation(QStringLiteral("%1 %2").arg(names[i % 3]).arg(i / 3), now.addSecs(-600 * i));
        rig.open(list);
        HistoryModel& m = *rig.model;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        QSignalSpy replaced(&m, &HistoryModel::rowsReplaced);
        for (const QString& query : queries) {
            m.setQuery(query);
            // The expected rows come from the same matching function the filter test checks by
            // itself. This test is about how the model gets from one list to the next, not about
            // what matches.
            QStringList expected, days;
            for (const Dictation& d : list)
                if (history::matches(d, query))
                    expected << d.text;
            QCOMPARE(column(m, HistoryModel::TextRole), expected);
            // Each row's day card is as a fresh model would make it.
            HistoryRig fresh;
            // The second model goes from the full list to this query in one step, while the first
            // carries whatever the earlier queries left behind. Stale flags or counts on rows that
            // were kept would show as a difference.
            fresh.open(list);
            fresh.model->setQuery(query);
            for (int role : {HistoryModel::DayTitleRole, HistoryModel::DayCountRole, HistoryModel::FirstOfDayRole,
                             HistoryModel::LastOfDayRole})
                QCOMPARE(column(m, role), column(*fresh.model, role));
        }
        // Checked after the last query, so it is the sum over all of them. The model's own counter
        // and the signal have to agree, or a listener would miss a replacement.
        QCOMPARE(m.replacements(), replacements);
        QCOMPARE(replaced.size(), replacements);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(m.resets(), 0);
    }

    // One row expanded at a time; it survives a search that hides it and a new dictation.
    void singleExpansion() {
        HistoryRig rig;
        const QDateTime now = rig.fx.clock.now();
        const QList<Dictation> list{dictation(QStringLiteral("alpha"), now), dictation(QStringLiteral("beta"), now.addSecs(-60)),
                                    dictation(QStringLiteral("gamma"), now.addSecs(-120))};
        rig.open(list);
        HistoryModel& m = *rig.model;
        // Returns every expanded row, not just the first, so a second row left open by mistake
        // would show up.
        const auto expandedRows = [&] {
            QList<int> out;
            for (int r = 0; r < m.rowCount(); ++r)
                if (m.data(m.index(r), HistoryModel::ExpandedRole).toBool())
                    out << r;
            return out;
        };
        m.toggle(1);
        QCOMPARE(expandedRows(), QList<int>{1});
        m.toggle(2);
        QCOMPARE(expandedRows(), QList<int>{2});
        m.toggle(2);
        QCOMPARE(expandedRows(), QList<int>{});
        m.toggle(0);
        // The expanded row is hidden by this search. No visible row may take over its expansion,
        // not even "beta", which now stands at the same row number 0.
        m.setQuery(QStringLiteral("beta"));
        QCOMPARE(expandedRows(), QList<int>{});
        m.setQuery(QString());
        QCOMPARE(expandedRows(), QList<int>{0});
        rig.library->addDictation(dictation(QStringLiteral("delta"), now.addSecs(30)));
        // The new dictation pushes "alpha" from row 0 to row 1 and the expansion goes with it,
        // because it is tied to the id and not to the row number.
        QCOMPARE(expandedRows(), QList<int>{1});
        QCOMPARE(m.expandedID(), list[0].id);
        // Shown again, the page starts with nothing expanded and no search.
        m.setQuery(QStringLiteral("alpha"));
        m.pageShown();
        QCOMPARE(expandedRows(), QList<int>{});
        QCOMPARE(m.query(), QString());
        // The three first dictations and "delta": the search that was set just before is gone as
        // well.
        QCOMPARE(m.rowCount(), 4);
    }

    void focusFromElsewhere_data() {
        QTest::addColumn<int>("focus");    // row of the focused dictation; -1: a deleted one
        QTest::addColumn<QString>("query"); // the search when the list appears
        QTest::addColumn<int>("revealed");
        QTest::newRow("listed row") << 2 << "" << 2;
        QTest::newRow("hidden by the search") << 2 << "zzz" << -1;
        QTest::newRow("deleted dictation") << -1 << "" << -1;
    }
    void focusFromElsewhere() {
        QFETCH(int, focus);
        QFETCH(QString, query);
        QFETCH(int, revealed);
        HistoryRig rig;
        const QDateTime now = rig.fx.clock.now();
        QList<Dictation> list;
        for (int i = 0; i < 4; ++i)
            list << dictation(QStringLiteral("row %1").arg(i), now.addSecs(-60 * i));
        rig.open(list);
        HistoryModel& m = *rig.model;
        // An id that no dictation in the list has plays the part of a deleted one.
        const QUuid id = focus >= 0 ? list[focus].id : QUuid::createUuid();
        rig.appState->setFocusedDictation(id);
        m.setQuery(query);
        // The row returned is a row of the filtered list, so the search has to be in place before
        // this call. -1 means there is no row to scroll to.
        QCOMPARE(m.revealFocused(), revealed);
        QCOMPARE(m.expandedID(), id); // expanded even when it matches no row
        // Revealing uses the request up, even when no row was found; otherwise the next appearance
        // of the page would jump to it again.
        QVERIFY(rig.appState->focusedDictation().isNull());
        // Once: the next appearance finds nothing to reveal and keeps the expansion as it is.
        QCOMPARE(m.revealFocused(), -1);
        QCOMPARE(m.expandedID(), id);
    }

    void copyCommands_data() {
        QTest::addColumn<bool>("original");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("toast");
        QTest::newRow("text") << false << "Hello, world." << "Copied";
        QTest::newRow("original") << true << "uh hello world" << "Original copied";
    }
    void copyCommands() {
        QFETCH(bool, original);
        QFETCH(QString, copied);
        QFETCH(QString, toast);
        HistoryRig rig;
        // Text and raw text differ, so the clipboard shows which of the two was copied.
        rig.open({dictation(QStringLiteral("Hello, world."), rig.fx.clock.now(), std::nullopt, QStringLiteral("uh hello world"))});
        if (original)
            rig.model->copyOriginal(0);
        else
            rig.model->copyText(0);
        QCOMPARE(rig.clipboard(), copied);
        QCOMPARE(rig.toast.message(), toast);
    }

    // Delete goes at once (the clip with it); the file manager is asked for the clip only when there is one.
    void rowCommands() {
        HistoryRig rig;
        Dictation withClip = dictation(QStringLiteral("with clip"), rig.fx.clock.now());
        // The name is relative to the Dictations folder, as the file written below shows. The
        // second dictation names a clip too, but no file is made for it.
        withClip.audioFile = QStringLiteral("a.m4a");
        Dictation missingClip = dictation(QStringLiteral("clip gone"), rig.fx.clock.now().addSecs(-60));
        missingClip.audioFile = QStringLiteral("gone.m4a");
        rig.fx.writeFile(QStringLiteral("Dictations/a.m4a"), "not really audio");
        rig.open({withClip, missingClip});
        HistoryModel& m = *rig.model;
        // The role goes by the file being there: a name without a file gives false, and bytes that
        // are no audio still give true.
        QCOMPARE(m.data(m.index(0), HistoryModel::HasAudioRole).toBool(), true);
        QCOMPARE(m.data(m.index(1), HistoryModel::HasAudioRole).toBool(), false);
        m.showInFileManager(1);
        QVERIFY(rig.fileManager.shown.isEmpty());
        m.togglePlayback(1);
        // Asked straight after the call, so a playback that had begun to open the missing file
        // would be seen here.
        QVERIFY(!rig.player.isOpening());
        m.showInFileManager(0);
        QCOMPARE(rig.fileManager.shown, QStringList{rig.clipPath(QStringLiteral("a.m4a"))});

        m.remove(0);
        QCOMPARE(column(m, HistoryModel::TextRole), QStringList{u"clip gone"_qs});
        // The file must be gone when remove() returns; the test gives the event loop no turn in
        // between. No toast is shown for it either.
        QVERIFY(!rig.fx.exists(QStringLiteral("Dictations/a.m4a")));
        QCOMPARE(rig.toast.message(), QString());
        QVERIFY(!m.libraryEmpty());
        m.clearAll();
        QVERIFY(m.libraryEmpty());
        QCOMPARE(m.totals(), u"0 words · 0 dictations"_qs);
    }

    void emptyLibraryNamesTheTrigger_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        // The trigger keys keep one set of names in the code and are shown to the user under the
        // names of a PC keyboard.
        QTest::newRow("fn") << int(TriggerKey::fn) << "Hold Menu in any app and start talking.";
        QTest::newRow("right option") << int(TriggerKey::rightOption) << "Hold Right Alt in any app and start talking.";
        QTest::newRow("right command") << int(TriggerKey::rightCommand) << "Hold Right Super in any app and start talking.";
    }
    void emptyLibraryNamesTheTrigger() {
        QFETCH(int, key);
        QFETCH(QString, text);
        HistoryRig rig;
        rig.open();
        QSignalSpy changed(rig.model.get(), &HistoryModel::emptyDescriptionChanged);
        rig.prefs.setTrigger(TriggerKey(key));
        QCOMPARE(rig.model->emptyDescription(), text);
        // The signal stays silent only for fn, because the rig starts with that trigger and
        // setting it again changes nothing.
        QCOMPARE(changed.isEmpty(), TriggerKey(key) == TriggerKey::fn);
        QVERIFY(rig.model->libraryEmpty());
    }

    // The totals count the whole library, whatever the search.
    void totalsIgnoreTheSearch() {
        HistoryRig rig;
        rig.open({dictation(QStringLiteral("one two three"), rig.fx.clock.now()),
                  dictation(QStringLiteral("four five"), rig.fx.clock.now().addSecs(-10))});
        rig.model->setQuery(QStringLiteral("four"));
        QCOMPARE(rig.model->rowCount(), 1);
        // Three words and two make five, although the search leaves only the row with two.
        QCOMPARE(rig.model->totals(), u"5 words · 2 dictations"_qs);
    }

    // A text far longer than two lines is cut for the collapsed row, never in the expanded one.
    void longTextPreview() {
        HistoryRig rig;
        // There is not one space in the text, so the cut cannot wait for the end of a word.
        const QString text = QString(50000, u'a');
        rig.open({dictation(text, rig.fx.clock.now())});
        const QString preview = rig.model->data(rig.model->index(0), HistoryModel::PreviewRole).toString();
        QVERIFY(preview.size() < 2000);
        // The preview is a plain beginning of the text with nothing added, so an ellipsis cannot
        // be part of what this role returns.
        QVERIFY(text.startsWith(preview));
        QCOMPARE(rig.model->data(rig.model->index(0), HistoryModel::TextRole).toString(), text);
    }
};

// This main creates a QCoreApplication and no GUI application, so the tests need no display. Code
// reached from them must not depend on a QGuiApplication, for example for the system clipboard.
QTEST_GUILESS_MAIN(TestHistory)

#include "tst_history.moc"
