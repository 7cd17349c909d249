/*
 * Checks the overview page in layers: text and number functions against tables of inputs, then the
 * wave's levels and painting, then the overview, tile, card and talk models over a ShellRig. A
 * test that needs the models builds a rig of its own, changes its library, preferences, recorder
 * or clock, and reads the result back from the models, so no state passes between tests. The
 * expected texts depend on one fixed moment, rigNow, which the functions take as an argument and
 * the rig's clock starts from. Library and settings changes are read back at once, while
 * recordings started or stopped through tiles and cards are waited for.
 */
#include "model/AppState.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "recordings/Recorder.h"
#include "ui/gallery/ShellRig.h"
#include "ui/kit/RelativeDay.h"
#include "ui/overview/ActionTilesModel.h"
#include "ui/overview/CardModel.h"
#include "ui/overview/OverviewModel.h"
#include "ui/overview/OverviewTexts.h"
#include "platform/WindowCoverage.h"
#include "ui/shell/IdleWave.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/TalkCardModel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace talvo;
using namespace talvo::overview;

namespace {

// Passed to the functions that format text, so the expected strings do not depend on the locale of
// the machine.
const QLocale us(QLocale::English, QLocale::UnitedStates);
// Thursday 12 March 2026, 15:30 UTC: the rig's moment.
const QDateTime rigNow(QDate(2026, 3, 12), QTime(15, 30), QTimeZone::utc());

// Makes a text of exactly `words` words, joined by single spaces, so the word counts in the
// statistics can be worked out from the argument. Zero gives an empty text. Without appName the
// dictation has no application, which is not the same as an empty name.
Dictation dictationOf(qint64 words, const QDateTime& date, std::optional<QString> appName = std::nullopt) {
    Dictation d;
    d.id = QUuid::createUuid();
    d.date = date;
    QStringList text;
    for (qint64 i = 0; i < words; ++i)
        text << QStringLiteral("word");
    d.text = text.join(u' ');
    d.rawText = d.text;
    d.appName = std::move(appName);
    return d;
}

// The recording is ready and has a fresh id. Duration, application and note are left as they are
// by default, and a test that needs them sets them afterwards.
Recording recordingOf(RecordingKind kind, const QDateTime& date, const QString& title = QStringLiteral("r")) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = title;
    r.date = date;
    r.status = Recording::Status::ready;
    return r;
}

// The cards are found by position: 0 is the words of today, 1 the time worked out from the week's
// words, 2 the streak and 3 the audio transcribed. A change in their order breaks the tests that
// use these numbers.
QVariantMap stat(const OverviewModel& model, int card) { return model.stats().at(card).toMap(); }

QVariant cardData(const CardModel& card, int row, int role) { return card.data(card.index(row), role); }

} // namespace

// QtTest runs the private slots. One whose name ends in _data fills the table for the slot without
// that ending, which then runs once for each row.
class TestOverview : public QObject {
    Q_OBJECT

private slots:
    // ---- hero ---------------------------------------------------------------------------------------

    void greeting_data() {
        // The hours lie on both sides of each change: 11 is still morning and 12 afternoon, 16
        // still afternoon and 17 evening. Of the name the first word is used, with the spaces
        // around it dropped; a blank or empty name takes the comma with it.
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("11 is morning") << 11 << u"Ada Lovelace"_qs << u"Good morning, Ada."_qs;
        QTest::newRow("12 is afternoon") << 12 << u"Ada Lovelace"_qs << u"Good afternoon, Ada."_qs;
        QTest::newRow("16 is afternoon") << 16 << u"Ada"_qs << u"Good afternoon, Ada."_qs;
        QTest::newRow("17 is evening") << 17 << u"  Ada   Lovelace "_qs << u"Good evening, Ada."_qs;
        QTest::newRow("blank name") << 9 << u"   "_qs << u"Good morning."_qs;
        QTest::newRow("no name") << 23 << QString() << u"Good evening."_qs;
    }
    void greeting() {
        QFETCH(int, hour);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(greetingText(hour, name), text);
    }

    void subtitle_data() {
        // The hint needs both numbers to be zero: no words today but a streak of 1 already gives
        // the sentence with the count. The streak clause begins at 2.
        QTest::addColumn<qint64>("words");
        QTest::addColumn<qint64>("streak");
        QTest::addColumn<TriggerKey>("trigger");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing yet: the hold hint") << qint64(0) << qint64(0) << TriggerKey::fn
                                                    << u"Hold Menu anywhere and start talking."_qs;
        QTest::newRow("hint names the trigger") << qint64(0) << qint64(0) << TriggerKey::rightOption
                                                << u"Hold Right Alt anywhere and start talking."_qs;
        QTest::newRow("streak of 1 has no clause") << qint64(0) << qint64(1) << TriggerKey::fn
                                                   << u"0 words dictated today."_qs;
        QTest::newRow("streak of 2") << qint64(0) << qint64(2) << TriggerKey::fn
                                     << u"0 words dictated today, a 2-day streak."_qs;
        QTest::newRow("grouped words") << qint64(1204) << qint64(5) << TriggerKey::fn
                                       << u"1,204 words dictated today, a 5-day streak."_qs;
    }
    void subtitle() {
        QFETCH(qint64, words);
        QFETCH(qint64, streak);
        QFETCH(TriggerKey, trigger);
        QFETCH(QString, text);
        QCOMPARE(heroSubtitle(words, streak, keyName(trigger), us), text);
    }

    void dateLineIsUpperCaseWithoutYear() {
        QCOMPARE(dateLine(QDate(2026, 3, 12), us), u"THURSDAY, MARCH 12"_qs);
    }

    void hints_data() {
        // The double-tap hint appears when hands-free is on and stands between the other two,
        // which is why the first and the last label can be checked for both rows.
        QTest::addColumn<TriggerKey>("trigger");
        QTest::addColumn<bool>("handsFree");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("fn, no double tap") << TriggerKey::fn << false << QStringList{u"Menu"_qs, u"Menu + Ctrl"_qs};
        QTest::newRow("right super, double tap")
            << TriggerKey::rightCommand << true
            << QStringList{u"Right Super"_qs, u"Right Super ×2"_qs, u"Right Super + Ctrl"_qs};
    }
    void hints() {
        QFETCH(TriggerKey, trigger);
        QFETCH(bool, handsFree);
        QFETCH(QStringList, keys);
        QStringList shown, labels;
        for (const Hint& hint : heroHints(keyName(trigger), handsFree)) {
            shown << hint.key;
            labels << hint.label;
        }
        QCOMPARE(shown, keys);
        QCOMPARE(labels.first(), u"Dictate"_qs);
        QCOMPARE(labels.last(), u"Ask by voice"_qs);
        QCOMPARE(labels.contains(u"Hands-free"_qs), handsFree);
    }

    void fullUserNameIsFirstGecosField() {
        // Whatever the account says, the name never carries the GECOS fields after the first.
        QVERIFY(!fullUserName().contains(u','));
    }

    // ---- numbers ------------------------------------------------------------------------------------

    void wordsValues_data() {
        // Below 1,000 the number is shown whole; from there it is given in thousands with one
        // decimal, which stays even when it is zero. 12345 is 12.345 thousand and reads 12.3k.
        QTest::addColumn<qint64>("words");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"0"_qs;
        QTest::newRow("999") << qint64(999) << u"999"_qs;
        QTest::newRow("1000") << qint64(1000) << u"1.0k"_qs;
        QTest::newRow("12345") << qint64(12345) << u"12.3k"_qs;
    }
    void wordsValues() {
        QFETCH(qint64, words);
        QFETCH(QString, text);
        QCOMPARE(wordsValue(words), text);
    }

    void deltas_data() {
        // The change is measured against the base: from 3 to 1 is −2/3, or −66.7, and gives −67;
        // from 8 to 1 is −87.5 and gives −88. A base of zero or less allows no percentage, so
        // there is no result.
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("delta"); // 1000: none
        QTest::addColumn<QString>("pill");
        QTest::newRow("+50") << 150.0 << 100.0 << 50 << u"↗ 50%"_qs;
        QTest::newRow("−67, rounded away from zero") << 1.0 << 3.0 << -67 << u"↘ 67%"_qs;
        QTest::newRow("half rounds away") << 1.0 << 8.0 << -88 << u"↘ 88%"_qs;
        QTest::newRow("unchanged: 0, no pill") << 5.0 << 5.0 << 0 << QString();
        QTest::newRow("no base: none") << 7.0 << 0.0 << 1000 << QString();
        QTest::newRow("negative base: none") << 7.0 << -1.0 << 1000 << QString();
    }
    void deltas() {
        QFETCH(double, current);
        QFETCH(double, base);
        QFETCH(int, delta);
        QFETCH(QString, pill);
        const auto result = percentDelta(current, base);
        // 1000 stands for an empty result and equals no real delta in the table. The optional
        // itself goes on to deltaText, where a delta of 0 and no delta at all both give an empty
        // pill.
        QCOMPARE(result.value_or(1000), delta);
        QCOMPARE(deltaText(result), pill);
    }

    void minutes_data() {
        // Whole minutes, cut and not rounded: 59.9 stays 59m and does not turn into an hour. From
        // 60 the hours are split off, so 65 is 1h 5m and the minutes are kept even at 0. NaN reads
        // as nothing.
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.5") << 0.5 << u"0m"_qs;
        QTest::newRow("45") << 45.0 << u"45m"_qs;
        QTest::newRow("59.9") << 59.9 << u"59m"_qs;
        QTest::newRow("60") << 60.0 << u"1h 0m"_qs;
        QTest::newRow("65") << 65.0 << u"1h 5m"_qs;
        QTest::newRow("NaN") << std::nan("") << u"0m"_qs;
    }
    void minutes() {
        QFETCH(double, minutes);
        QFETCH(QString, text);
        QCOMPARE(minutesLabel(minutes), text);
    }

    void streakTexts() {
        QCOMPARE(streakText(0), u"0 days"_qs);
        // One day is the sole singular; zero takes the plural.
        QCOMPARE(streakText(1), u"1 day"_qs);
        QCOMPARE(streakText(7), u"7 days"_qs);
    }

    void dayCaptions() {
        QCOMPARE(dayCaption(u"words"_qs, rigNow, us), u"words · Thu 12"_qs);
        // A day past the end of the dates: the unit alone.
        QCOMPARE(dayCaption(u"min"_qs, QDateTime(), us), u"min"_qs);
    }

    void sparklineHover_data() {
        // Seven entries have six gaps between them, so 140 wide gives a slot of 23.33 and a change
        // at half of it, 11.67: 11.6 still belongs to entry 0 and 11.7 to entry 1. Positions
        // outside the chart go to the nearest end. With one entry or no width there is no slot to
        // divide by, so there is no index.
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index"); // -1: keep the hover as it is
        QTest::newRow("left edge") << 0.0 << 140.0 << 7 << 0;
        QTest::newRow("just below a half slot") << 11.6 << 140.0 << 7 << 0;
        QTest::newRow("just past a half slot") << 11.7 << 140.0 << 7 << 1;
        QTest::newRow("middle") << 70.0 << 140.0 << 7 << 3;
        QTest::newRow("right edge") << 140.0 << 140.0 << 7 << 6;
        QTest::newRow("beyond the right edge") << 200.0 << 140.0 << 7 << 6;
        QTest::newRow("left of the chart") << -5.0 << 140.0 << 7 << 0;
        QTest::newRow("one entry never hovers") << 70.0 << 140.0 << 1 << -1;
        QTest::newRow("no width keeps the hover") << 0.0 << 0.0 << 7 << -1;
    }
    void sparklineHover() {
        QFETCH(double, x);
        QFETCH(double, width);
        QFETCH(int, count);
        QFETCH(int, index);
        QCOMPARE(sparklineHoverIndex(x, width, count).value_or(-1), index);
    }

    void sparklineRange() {
        // The top is the largest value but at least 1, also for an empty list, so a height can be
        // worked out as a share of it without dividing by zero.
        QCOMPARE(sparklineTop({0, 0, 0}), 1);
        QCOMPARE(sparklineTop({0, 1, 0}), 1);
        QCOMPARE(sparklineTop({3, 250, 7}), 250);
        QCOMPARE(sparklineTop({}), 1);
    }

    // ---- library cards ------------------------------------------------------------------------------

    void rowsFit_data() {
        // At 42 a row, 130 holds 3.1 rows and gives 3, 200 holds 4.8 and gives 4, and 80 holds 1.9
        // but is raised to the minimum of 3. The number of items caps the result last, so 2 items
        // give 2 rows and none give 0.
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<int>("rows");
        QTest::newRow("130 high holds 3") << 10 << 130.0 << true << 3;
        QTest::newRow("200 high holds 4") << 10 << 200.0 << true << 4;
        QTest::newRow("80 high still 3") << 10 << 80.0 << true << 3;
        QTest::newRow("only 2 items") << 2 << 200.0 << true << 2;
        QTest::newRow("not filled: 3") << 10 << 500.0 << false << 3;
        QTest::newRow("not filled, 2 items") << 2 << 500.0 << false << 2;
        QTest::newRow("empty") << 0 << 500.0 << true << 0;
    }
    void rowsFit() {
        QFETCH(int, count);
        QFETCH(double, height);
        QFETCH(bool, fill);
        QFETCH(int, rows);
        QCOMPARE(rowsThatFit(count, height, 42, fill), rows);
    }

    void previews_data() {
        // The columns are variants so that a row can tell a missing text from an empty one. An
        // empty summary is still a summary and keeps the note from being used; a missing one lets
        // the note through.
        QTest::addColumn<QVariant>("summary");
        QTest::addColumn<QVariant>("note");
        QTest::addColumn<QString>("preview");
        const QVariant none;
        // The preview runs to the first sentence mark and includes it, while a line break ends it
        // without being kept. The spaces around the text are dropped, and a text with no mark is
        // taken whole.
        QTest::newRow("first of two sentences") << QVariant(u"First one. Second one."_qs) << none << u"First one."_qs;
        QTest::newRow("only spaces") << QVariant(u"   "_qs) << none << QString();
        QTest::newRow("note with exclamation") << none << QVariant(u"  Great idea! More later."_qs)
                                               << u"Great idea!"_qs;
        QTest::newRow("no marks: whole") << QVariant(u"Budget review with the team"_qs) << none
                                         << u"Budget review with the team"_qs;
        QTest::newRow("empty summary hides the note") << QVariant(QString()) << QVariant(u"Note."_qs) << QString();
        QTest::newRow("line break ends it") << QVariant(u"Line one\nLine two."_qs) << none << u"Line one"_qs;
        QTest::newRow("full-width mark") << QVariant(u"会议结束。下一步"_qs) << none << u"会议结束。"_qs;
        QTest::newRow("nothing") << none << none << QString();
    }
    void previews() {
        QFETCH(QVariant, summary);
        QFETCH(QVariant, note);
        QFETCH(QString, preview);
        // An invalid variant becomes nullopt and an empty string stays a value, which keeps the
        // difference the table relies on.
        const auto optional = [](const QVariant& v) {
            return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        QCOMPARE(previewSentence(optional(summary), optional(note)), preview);
    }

    void relativeDays_data() {
        // Today and yesterday go by the calendar day: at 15:30 on the 12th, 23:59 and 0:01 on the
        // 11th are about 15 and 39 hours back, and both are yesterday. The weekday goes by elapsed
        // time: 6 days and 23 hours back is the 5th, a Thursday like today, and is still named by
        // its weekday. Eight days back shows the date.
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("label");
        QTest::newRow("today: the time") << QDateTime(QDate(2026, 3, 12), QTime(9, 5), QTimeZone::utc())
                                         << u"9:05 AM"_qs;
        QTest::newRow("yesterday, late") << QDateTime(QDate(2026, 3, 11), QTime(23, 59), QTimeZone::utc())
                                         << u"Yesterday"_qs;
        QTest::newRow("yesterday, early") << QDateTime(QDate(2026, 3, 11), QTime(0, 1), QTimeZone::utc())
                                          << u"Yesterday"_qs;
        QTest::newRow("3 days ago") << rigNow.addDays(-3) << u"Monday"_qs;
        QTest::newRow("6 days 23 hours ago") << rigNow.addDays(-6).addSecs(-23 * 3600) << u"Thursday"_qs;
        QTest::newRow("8 days ago") << rigNow.addDays(-8) << u"Mar 4"_qs;
        QTest::newRow("2 days ahead") << rigNow.addDays(2) << u"Saturday"_qs;
        QTest::newRow("not a date") << QDateTime() << QString();
    }
    void relativeDays() {
        QFETCH(QDateTime, date);
        QFETCH(QString, label);
        // Some locale data puts a narrow no-break space, U+202F, before AM and PM. It is turned
        // into a plain space so that the expected text fits either kind.
        QCOMPARE(relativeDayLabel(date, rigNow, QTimeZone::utc(), us).replace(QChar(0x202F), u' '), label);
    }

    void relativeDayFollowsTheZone() {
        // 23:30 UTC on the 11th is already the 12th in Berlin: today there, so its time.
        const QTimeZone berlin("Europe/Berlin");
        // Berlin is one hour ahead of UTC on this date, so the same moment is 0:30 on the 12th
        // there and reads 12:30 AM. In UTC it still lies on the day before rigNow.
        const QDateTime late(QDate(2026, 3, 11), QTime(23, 30), QTimeZone::utc());
        QCOMPARE(relativeDayLabel(late, rigNow, QTimeZone::utc(), us), u"Yesterday"_qs);
        QVERIFY(relativeDayLabel(late, rigNow, berlin, us).contains(u"12:30"_qs));
    }

    void timesHaveHoursAndMinutesOnly_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("time");
        QTest::newRow("C.UTF-8") << QLocale(u"C.UTF-8"_qs) << u"15:30"_qs;
        QTest::newRow("C") << QLocale::c() << u"15:30"_qs;
        QTest::newRow("en_US") << QLocale(u"en_US"_qs) << u"3:30 PM"_qs;
        QTest::newRow("de_DE") << QLocale(u"de_DE"_qs) << u"15:30"_qs;
        QTest::newRow("fi_FI: a full stop between") << QLocale(u"fi_FI"_qs) << u"15.30"_qs;
        QTest::newRow("ko_KR: the half-day first") << QLocale(u"ko_KR"_qs) << u"오후 3:30"_qs;
    }
    void timesHaveHoursAndMinutesOnly() {
        QFETCH(QLocale, locale);
        QFETCH(QString, time);
        // The 45 seconds are there to be missed: a time format that shows seconds would make each
        // of these rows fail.
        const QDateTime today(rigNow.date(), QTime(15, 30, 45), QTimeZone::utc());
        QCOMPARE(relativeDayLabel(today, rigNow, QTimeZone::utc(), locale).replace(QChar(0x202F), u' '), time);
    }

    void dayAndMonthFollowsTheLocale() {
        // Both the order of day and month and the short month name come from the locale; the year
        // is left out.
        QCOMPARE(dayAndMonth(QDate(2026, 3, 4), QLocale(QLocale::English, QLocale::UnitedKingdom)), u"4 Mar"_qs);
        QCOMPARE(dayAndMonth(QDate(2026, 3, 4), us), u"Mar 4"_qs);
    }

    void detailLines_data() {
        // The parts are the day, the length and the application, joined by a middle dot. A length
        // of 0 gives no part and 75 s reads 1:15. The line of a dictation has no length, so its
        // two expected texts differ from the recording's just there.
        QTest::addColumn<double>("duration");
        QTest::addColumn<QVariant>("appName");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("dictation");
        QTest::newRow("day only") << 0.0 << QVariant() << u"Yesterday"_qs << u"Yesterday"_qs;
        QTest::newRow("75 s in Zoom") << 75.0 << QVariant(u"Zoom"_qs) << u"Yesterday · 1:15 · Zoom"_qs
                                      << u"Yesterday · Zoom"_qs;
        // A blank name would leave the line ending in a separator.
        QTest::newRow("empty application is no part")
            << 75.0 << QVariant(QStringLiteral("")) << u"Yesterday · 1:15"_qs << u"Yesterday"_qs;
    }
    void detailLines() {
        QFETCH(double, duration);
        QFETCH(QVariant, appName);
        QFETCH(QString, recording);
        QFETCH(QString, dictation);
        const QDateTime yesterday = rigNow.addDays(-1);
        Recording r = recordingOf(RecordingKind::meeting, yesterday);
        r.duration = duration;
        Dictation d = dictationOf(1, yesterday);
        // An invalid variant leaves both names unset; an empty string sets them to a blank name.
        // The two cases take different paths and must end in the same line.
        if (appName.isValid()) {
            r.appName = appName.toString();
            d.appName = appName.toString();
        }
        QCOMPARE(recordingDetailLine(r, rigNow, QTimeZone::utc(), us), recording);
        QCOMPARE(dictationDetailLine(d, rigNow, QTimeZone::utc(), us), dictation);
    }

    void meetingApplicationsByExactName() {
        // One name stands for several ids, and all of them are looked for under that spelling
        // alone: the same word in lower case finds nothing, nor does an empty name. A meeting held
        // in a browser leads to the browser's id.
        const QStringList zoom = meetingAppIds(u"Zoom"_qs);
        QVERIFY(zoom.contains(u"us.zoom.xos"_qs));
        QVERIFY(zoom.contains(u"zoom"_qs));
        QVERIFY(meetingAppIds(u"zoom"_qs).isEmpty());
        QVERIFY(meetingAppIds(u"Google Meet"_qs).contains(u"google-chrome"_qs));
        QVERIFY(meetingAppIds(QString()).isEmpty());
    }

    // ---- idle wave ----------------------------------------------------------------------------------

    void waveLevels_data() {
        // The latest level belongs to the last bar. Bar i of 22 reads level i − 22 + count: with
        // 24 levels bar 0 reads level 2 and the two oldest are not shown, and with 10 levels bar
        // 12 reads level 0 and the bars before it have none.
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("bars");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("level");
        QList<float> ramp24, ramp10;
        for (int i = 0; i < 24; ++i)
            ramp24 << float(i) / 100.0f;
        for (int i = 0; i < 10; ++i)
            ramp10 << float(i) / 100.0f;
        // A level from 0 to 1 is mapped to a height from 0.1 to 1, so a silent bar stays visible.
        // Level 0.23 gives 0.307.
        const auto scaled = [](double v) { return v * 0.9 + 0.1; };
        QTest::newRow("24 levels, bar 0 reads level 2") << 0 << 22 << true << ramp24 << 0.0 << scaled(0.02);
        QTest::newRow("24 levels, bar 21 reads level 23") << 21 << 22 << true << ramp24 << 0.0 << scaled(0.23);
        QTest::newRow("10 levels, bar 12 reads level 0") << 12 << 22 << true << ramp10 << 0.0 << scaled(0.0);
        QTest::newRow("10 levels, bar 21 reads level 9") << 21 << 22 << true << ramp10 << 0.0 << scaled(0.09);
        QTest::newRow("level 0 is a tenth") << 0 << 1 << true << QList<float>{0.0f} << 0.0 << 0.1;
        QTest::newRow("level 1 is full") << 0 << 1 << true << QList<float>{1.0f} << 0.0 << 1.0;
        QTest::newRow("above 1 stays full") << 0 << 1 << true << QList<float>{1.5f} << 0.0 << 1.0;
        QTest::newRow("NaN is a tenth") << 0 << 1 << true << QList<float>{std::nanf("")} << 0.0 << 0.1;
        QTest::newRow("active without levels is flat") << 3 << 22 << true << QList<float>{} << 1.0 << 0.1;
        // sin(2.2 t) = −1 at t = 3π/4.4 and +1 at t = π/4.4, for bar 0.
        QTest::newRow("idle trough") << 0 << 22 << false << QList<float>{} << 3 * M_PI / 4.4 << 0.12;
        QTest::newRow("idle crest") << 0 << 22 << false << QList<float>{} << M_PI / 4.4 << 0.57;
    }
    void waveLevels() {
        QFETCH(int, bar);
        QFETCH(int, bars);
        QFETCH(bool, active);
        QFETCH(QList<float>, levels);
        QFETCH(double, t);
        QFETCH(double, level);
        // The levels are floats and the expected heights doubles: 0.23 as a float differs from
        // 0.23 as a double in its last digits, so the two are compared within a small distance.
        QVERIFY2(std::abs(IdleWave::level(bar, bars, active, levels, t) - level) < 1e-6,
                 qPrintable(QString::number(IdleWave::level(bar, bars, active, levels, t))));
    }

    void waveRunsOnlyWhileShownAndIdle() {
        // Turns the conditions over one at a time, returning to a running wave in between, so each
        // stop has a single cause. States that come from the window are waited for; the wave's own
        // setters and the covered property must take effect at once.
        IdleWave wave;
        wave.setSize(QSizeF(100, 22));
        QVERIFY(!wave.running()); // in no window
        QQuickWindow window;
        wave.setParentItem(window.contentItem());
        QVERIFY(!wave.running()); // window hidden
        window.show();
        QTRY_VERIFY(wave.running());
        wave.setActive(true);
        QVERIFY(!wave.running()); // levels drive it
        wave.setActive(false);
        QVERIFY(wave.running());
        window.showMinimized();
        QTRY_VERIFY(!wave.running());
        window.showNormal();
        QTRY_VERIFY(wave.running());
        // Covered whole by other windows, as the desktop port tells it.
        window.setProperty(fullyCoveredProperty, true);
        QVERIFY(!wave.running());
        window.setProperty(fullyCoveredProperty, false);
        QVERIFY(wave.running());
        wave.setVisible(false);
        QVERIFY(!wave.running());
        wave.setVisible(true);
        window.hide();
        QTRY_VERIFY(!wave.running());
        // The window was declared after the wave and is destroyed before it, so the wave is taken
        // out of its scene first.
        wave.setParentItem(nullptr);
    }

    void wavePaintsNothingWithoutBars() {
        IdleWave wave;
        wave.setSize(QSizeF(100, 22));
        // With no bars there is no slot width to divide the row into, and paint() must leave the
        // picture untouched.
        wave.setBars(0);
        wave.setFromColor(Qt::red);
        wave.setToColor(Qt::red);
        QImage image(100, 22, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        wave.paint(&painter);
        // Ends the painter before the pixels are read and before a second painter is opened on the
        // same image, as an image takes one painter at a time.
        painter.end();
        QCOMPARE(image.pixelColor(50, 11).alpha(), 0);
        wave.setBars(10);
        QPainter again(&image);
        wave.paint(&again);
        again.end();
        // The middle line always carries bars (at least a tenth of the height).
        bool drawn = false;
        // The whole line is searched, since a single point could fall into the gap between two
        // bars.
        for (int x = 0; x < 100; ++x)
            drawn = drawn || image.pixelColor(x, 11).alpha() > 0;
        QVERIFY(drawn);
    }

    // One gradient runs across the row: the wave must look as the bars filled with that gradient do.
    void waveColoursFollowOneGradient_data() {
        // The slots are 10, 8 and 40 wide. The widest ones put the largest part of the gradient
        // inside one bar, where a drawing that gives each bar a single colour departs from it the
        // most.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bars");
        QTest::newRow("hero") << QSize(340, 84) << 34;
        QTest::newRow("talk card") << QSize(176, 22) << 22;
        QTest::newRow("few wide bars") << QSize(120, 40) << 3;
    }

    void waveColoursFollowOneGradient() {
        QFETCH(QSize, size);
        QFETCH(int, bars);
        IdleWave wave;
        wave.setAnimated(false); // drawn at the reference moment
        wave.setSize(size);
        wave.setBars(bars);
        wave.setFromColor(Qt::red);
        wave.setToColor(Qt::blue);
        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            // The block ends the painter, so the drawing is finished before the pixels are
            // compared.
            QPainter painter(&drawn);
            wave.paint(&painter);
        }

        // The same bars as one shape under one gradient.
        QPainterPath shape;
        // A bar takes 0.65 of its slot with 0.175 free on each side, and its corners have half its
        // width as radius. With a slot of 10 the first bar starts at 1.75, is 6.5 wide and has a
        // radius of 3.25.
        const double slot = double(size.width()) / bars;
        for (int i = 0; i < bars; ++i) {
            // The height is asked for at time 0 and with no levels, the state in which the wave
            // above is drawn when it is not animated. Another moment would compare bars of
            // different heights.
            const double h = size.height() * IdleWave::level(i, bars, false, {}, 0);
            shape.addRoundedRect(QRectF(slot * (i + 0.175), (size.height() - h) / 2, slot * 0.65, h), slot * 0.325,
                                 slot * 0.325);
        }
        QLinearGradient gradient(0, 0, size.width(), 0);
        gradient.setColorAt(0, Qt::red);
        gradient.setColorAt(1, Qt::blue);
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            // The bars have rounded ends and edges between pixels, so the expected picture needs
            // smoothing to be comparable.
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(shape, gradient);
        }

        // Within a bar the gradient moves by a few steps of a channel at most (with these far-apart
        // colours; with the brand's, by one or two).
        const double tolerance = 255.0 * slot * 0.65 / size.width() / 2 + 2;
        // The tolerance is half the gradient's change across one bar, plus 2 for rounding: a bar
        // in the single colour of its middle is off by that half at its edges. The hero row allows
        // 255 · 6.5 / 340 / 2 + 2, about 4.4, and the three wide bars about 29.6.
        int worst = 0;
        QPoint at;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                // The largest difference over the four channels counts, so a wrong shape shows
                // through alpha just as a wrong colour shows through red or blue.
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                // The place of the worst pixel is kept along with its size, so a failure can say
                // where to look.
                if (d > worst) {
                    worst = d;
                    at = QPoint(x, y);
                }
            }
        }
        QVERIFY2(worst <= tolerance,
                 qPrintable(u"%1 apart at %2,%3"_qs.arg(worst).arg(at.x()).arg(at.y())));
        // Not a blank picture that would match anything: the ends carry the two colours.
        const int mid = size.height() / 2;
        // Both points are the middle of an end bar. The three wide bars come closest to the limit:
        // the middle of the first lies at 20 of 120, where red has fallen by a sixth to about 212.
        QVERIFY(qRed(drawn.pixel(int(slot * 0.5), mid)) > 200);
        QVERIFY(qBlue(drawn.pixel(int(size.width() - slot * 0.5), mid)) > 200);
    }

    // ---- the model over the library -----------------------------------------------------------------

    void theKeyTheDesktopBoundIsTheOneNamed() {
        ShellRig rig(fixture::empty);
        const OverviewModel& model = *rig.overview;
        // The name that was bound takes the place of the preference's own key in the subtitle and
        // in the hints, with no refresh() in between. An empty name goes back to the key of the
        // preference.
        rig.prefs->setBoundTrigger(u"Ctrl+F12"_qs);
        QCOMPARE(model.subtitle(), u"Hold Ctrl+F12 anywhere and start talking."_qs);
        QCOMPARE(model.hints().value(0).toMap().value(u"key"_qs).toString(), u"Ctrl+F12"_qs);
        rig.prefs->setBoundTrigger({});
        QCOMPARE(model.subtitle(), u"Hold Menu anywhere and start talking."_qs);
    }

    void emptyLibraryShowsZerosAndNoDeltas() {
        ShellRig rig(fixture::empty);
        const OverviewModel& model = *rig.overview;
        QCOMPARE(model.subtitle(), u"Hold Menu anywhere and start talking."_qs);
        QCOMPARE(model.greeting(), u"Good afternoon, Ada."_qs);
        // The order of these four is what stat() and the checks below count on.
        QCOMPARE(model.stats().size(), 4);
        QCOMPARE(stat(model, 0).value(u"value"_qs).toString(), u"0"_qs);
        QCOMPARE(stat(model, 1).value(u"value"_qs).toString(), u"0m"_qs);
        QCOMPARE(stat(model, 2).value(u"value"_qs).toString(), u"0 days"_qs);
        QCOMPARE(stat(model, 3).value(u"value"_qs).toString(), u"0m"_qs);
        for (int card = 0; card < 4; ++card) {
            // toInt() gives 0 for a missing value as well, so the empty text beside it is what
            // shows that no pill appears.
            QCOMPARE(stat(model, card).value(u"delta"_qs).toInt(), 0);
            QCOMPARE(stat(model, card).value(u"deltaText"_qs).toString(), QString());
        }
        // The words cover 14 days, one of today and 13 before, while the time covers the 7 days of
        // the week shown.
        QCOMPARE(stat(model, 0).value(u"series"_qs).toList().size(), 14);
        QCOMPARE(stat(model, 1).value(u"series"_qs).toList().size(), 7);
        QCOMPARE(stat(model, 0).value(u"top"_qs).toInt(), 1);
        // The four cards share one library but each counts its own kind, so all of them must be
        // empty here.
        for (CardModel* card : {model.meetings(), model.notes(), model.files(), model.history()}) {
            QCOMPARE(card->total(), 0);
            QCOMPARE(card->rowCount(), 0);
        }
        // The text names the key, so it follows the trigger just like the subtitle does.
        QCOMPARE(model.history()->emptyText(), u"Hold Menu in any app and talk. Your dictations appear here."_qs);
    }

    void statisticsFromTheLibrary() {
        // Starts from an empty library, so each number comes from the entries below. The 13 days
        // and today leave no gap, which makes the streak 14 and fills every entry of the word
        // series.
        ShellRig rig(fixture::empty);
        // 100 words on each of the 13 days before today, 150 today; two recordings of 90 s and 30 s.
        for (int day = 13; day >= 1; --day)
            rig.library->addDictation(dictationOf(100, rigNow.addDays(-day)));
        rig.library->addDictation(dictationOf(150, rigNow.addSecs(-60)));
        // One meeting and one note, so the audio card has to add up recordings across kinds: 90 s
        // and 30 s make 2 minutes.
        Recording a = recordingOf(RecordingKind::meeting, rigNow.addSecs(-3600));
        a.duration = 90;
        Recording b = recordingOf(RecordingKind::note, rigNow.addDays(-2));
        b.duration = 30;
        rig.library->upsertRecording(a);
        rig.library->upsertRecording(b);

        const OverviewModel& model = *rig.overview;
        QCOMPARE(stat(model, 0).value(u"value"_qs).toString(), u"150"_qs);
        QCOMPARE(stat(model, 0).value(u"delta"_qs).toInt(), 50); // baseline 1300 / 13
        QCOMPARE(stat(model, 0).value(u"top"_qs).toInt(), 150);
        // This week 6 × 100 + 150 = 750 words = 18.75 min; the week before 700 words: +7 %.
        QCOMPARE(stat(model, 1).value(u"value"_qs).toString(), u"18m"_qs);
        QCOMPARE(stat(model, 1).value(u"delta"_qs).toInt(), 7);
        // Forty words count as one minute. Today's 150 words are 3.75 minutes and the series holds
        // 3, cut just as the week's 18.75 reads 18m.
        QCOMPARE(stat(model, 1).value(u"series"_qs).toList().constLast().toInt(), 3); // 150 / 40
        QCOMPARE(stat(model, 2).value(u"value"_qs).toString(), u"14 days"_qs);
        QCOMPARE(stat(model, 3).value(u"value"_qs).toString(), u"2m"_qs);
        QCOMPARE(stat(model, 3).value(u"delta"_qs).toInt(), 0);
        QCOMPARE(model.subtitle(), u"150 words dictated today, a 14-day streak."_qs);
        // The day lists run from the oldest to today, so the last value and the last caption
        // belong together and to the 12th.
        QCOMPARE(stat(model, 0).value(u"dayValues"_qs).toList().constLast().toString(), u"150"_qs);
        QCOMPARE(stat(model, 0).value(u"dayCaptions"_qs).toList().constLast().toString(), u"words · Thu 12"_qs);
    }

    void recomputesOnlyOnLibraryAndSettings() {
        // computations() counts how often the statistics were worked out. Comparing it before and
        // after each step shows which changes cause that work and which pass by.
        ShellRig rig(fixture::typical);
        OverviewModel& model = *rig.overview;
        // Levels are heard through the tiles model, on a signal of its own, so the statistics need
        // not react to them.
        QSignalSpy levels(model.tiles(), &ActionTilesModel::levelsChanged);
        const int before = model.computations();
        // A recording with levels and clock ticks: the tiles and the wave hear of it, the statistics not.
        rig.startRecording(RecordingKind::meeting, {0.2f, 0.4f, 0.9f}, 65);
        QVERIFY(levels.count() >= 3);
        QCOMPARE(model.tiles()->levels().constLast(), 0.9f);
        const int whileRecording = model.computations();
        // A further level and four ticks of the recorder's clock, the two things that come many
        // times a second or for as long as a recording lasts. Neither may add to the count.
        rig.recorder->pushLevel(*rig.recorder->activeID(), 0.5f);
        rig.timers.advance(std::chrono::milliseconds(Recorder::clockIntervalMs * 4));
        QCOMPARE(model.computations(), whileRecording);
        // The start stored a recording: that is a library change.
        QVERIFY(whileRecording > before);

        const int settled = model.computations();
        rig.library->addDictation(dictationOf(3, rigNow));
        // Exactly one more: a library change that reaches the model by several signals would show
        // here as 2 or more.
        QCOMPARE(model.computations(), settled + 1);
        rig.prefs->setTrigger(TriggerKey::rightCommand);
        QCOMPARE(model.computations(), settled + 2);
        rig.prefs->setHandsFreeDoubleTap(!rig.prefs->handsFreeDoubleTap());
        QCOMPARE(model.computations(), settled + 3);
        // Sets the value the preference already has.
        rig.prefs->setHandsFreeDoubleTap(rig.prefs->handsFreeDoubleTap()); // no change, no recompute
        QCOMPARE(model.computations(), settled + 3);
    }

    void refreshComputesAgainOnlyInANewHour() {
        ShellRig rig(fixture::typical);
        OverviewModel& model = *rig.overview;
        // The model has computed once for the rig's moment, 15:30; everything below is measured
        // from that count.
        const int before = model.computations();
        QSignalSpy changed(&model, &OverviewModel::changed);
        // Shown again within the hour: nothing has changed that the library's signals did not bring.
        model.refresh();
        // One minute before the hour changes, so refresh() still finds the hour it computed for.
        rig.clock.setNow(rigNow.addSecs(29 * 60)); // 15:59
        model.refresh();
        QCOMPARE(model.computations(), before);
        QCOMPARE(changed.count(), 0);
        // The evening's greeting and the next day's date come with the first showing after them.
        rig.clock.setNow(rigNow.addSecs(90 * 60)); // 17:00
        // The clock alone announces nothing to the model; the new hour is noticed when refresh()
        // is called, and the second call in the same hour finds nothing to do.
        model.refresh();
        QCOMPARE(model.computations(), before + 1);
        QCOMPARE(model.greeting(), u"Good evening, Ada."_qs);
        model.refresh();
        QCOMPARE(model.computations(), before + 1);
        const QString today = model.dateLine();
        // A day after rigNow, so both the hour and the date differ from those of the last
        // computation.
        rig.clock.setNow(rigNow.addDays(1));
        model.refresh();
        QCOMPARE(model.computations(), before + 2);
        QVERIFY(model.dateLine() != today);
    }

    void hintsFollowTheSettings() {
        ShellRig rig(fixture::empty);
        // Set outright and not toggled, so the test does not depend on what the rig starts with.
        rig.prefs->setHandsFreeDoubleTap(false);
        QCOMPARE(rig.overview->hints().size(), 2);
        rig.prefs->setHandsFreeDoubleTap(true);
        rig.prefs->setTrigger(TriggerKey::rightCommand);
        const QVariantList hints = rig.overview->hints();
        QCOMPARE(hints.size(), 3);
        QCOMPARE(hints[1].toMap().value(u"key"_qs).toString(), u"Right Super ×2"_qs);
        // The talk card is a model of its own and reads the same preference, so the sidebar and
        // the page cannot name different keys.
        QCOMPARE(rig.shell->talk()->keyLabel(), u"Right Super"_qs);
    }

    void statCardsOpenTheirSections() {
        ShellRig rig(fixture::empty);
        QSignalSpy changed(rig.appState.get(), &AppState::sidebarChanged);
        // Puts the app in the section that card 3 leads to, so opening that card afterwards asks
        // for what is already shown and must raise no second signal.
        rig.appState->setSidebar(SidebarItem::meetings);
        QCOMPARE(changed.count(), 1);
        // "Audio transcribed" while meetings are shown: nothing changes.
        rig.overview->openSection(stat(*rig.overview, 3).value(u"section"_qs).toString());
        QCOMPARE(changed.count(), 1);
        rig.overview->openSection(stat(*rig.overview, 0).value(u"section"_qs).toString());
        QCOMPARE(rig.appState->sidebar(), SidebarItem::history);
        // A name that matches no section leaves the current one in place.
        rig.overview->openSection(u"nonsense"_qs);
        QCOMPARE(rig.appState->sidebar(), SidebarItem::history);
    }

    // ---- tiles --------------------------------------------------------------------------------------

    void tileStates_data() {
        // A recording changes the tile of its own kind alone: title, icon and live flag turn to
        // stopping, and the subtitle becomes the elapsed time, 65 s as 1:05. The other tile keeps
        // its idle texts.
        QTest::addColumn<int>("recording"); // -1: none, else a RecordingKind
        QTest::addColumn<QStringList>("meeting"); // title, subtitle, icon, live
        QTest::addColumn<QStringList>("note");
        QTest::newRow("idle") << -1
                              << QStringList{u"Record meeting"_qs, u"Mic + call, no bot"_qs, u"person.2.fill"_qs, u"false"_qs}
                              << QStringList{u"Voice note"_qs, u"Speak, get a note"_qs, u"mic.fill"_qs, u"false"_qs};
        QTest::newRow("meeting at 65 s")
            << int(RecordingKind::meeting)
            << QStringList{u"Stop meeting"_qs, u"1:05"_qs, u"stop.fill"_qs, u"true"_qs}
            << QStringList{u"Voice note"_qs, u"Speak, get a note"_qs, u"mic.fill"_qs, u"false"_qs};
        QTest::newRow("note at 65 s")
            << int(RecordingKind::note)
            << QStringList{u"Record meeting"_qs, u"Mic + call, no bot"_qs, u"person.2.fill"_qs, u"false"_qs}
            << QStringList{u"Stop note"_qs, u"1:05"_qs, u"stop.fill"_qs, u"true"_qs};
    }
    void tileStates() {
        QFETCH(int, recording);
        QFETCH(QStringList, meeting);
        QFETCH(QStringList, note);
        ShellRig rig(fixture::empty);
        if (recording >= 0)
            rig.startRecording(RecordingKind(recording), {}, 65);
        const ActionTilesModel& tiles = *rig.overview->tiles();
        // Gathers the four values in the order of the table's lists, with the flag as a word so
        // that one comparison covers them all.
        const auto row = [&](int tile) {
            const QModelIndex i = tiles.index(tile);
            return QStringList{tiles.data(i, ActionTilesModel::TitleRole).toString(),
                               tiles.data(i, ActionTilesModel::SubtitleRole).toString(),
                               tiles.data(i, ActionTilesModel::IconRole).toString(),
                               tiles.data(i, ActionTilesModel::LiveRole).toBool() ? u"true"_qs : u"false"_qs};
        };
        QCOMPARE(row(ActionTilesModel::meeting), meeting);
        QCOMPARE(row(ActionTilesModel::note), note);
        // The shortcuts are checked in each row of the table, because they must not change while
        // something is recorded.
        QCOMPARE(tiles.data(tiles.index(ActionTilesModel::ask), ActionTilesModel::ShortcutRole).toString(), u"Ctrl+J"_qs);
        QCOMPARE(tiles.data(tiles.index(ActionTilesModel::meeting), ActionTilesModel::ShortcutRole).toString(),
                 u"Ctrl+Shift+R"_qs);
        QCOMPARE(tiles.recording(), recording >= 0);
    }

    void tileClicks() {
        ShellRig rig(fixture::empty);
        ActionTilesModel& tiles = *rig.overview->tiles();
        // Starting and stopping finish in the event loop, so each step waits for the recorder
        // before the next click. A click sent too early would meet the old state and do the
        // opposite.
        tiles.activate(ActionTilesModel::meeting);
        QTRY_COMPARE(rig.recorder->activeKind(), std::optional(RecordingKind::meeting));
        // The other recording tile stops the meeting and starts nothing.
        tiles.activate(ActionTilesModel::note);
        QTRY_VERIFY(!rig.recorder->isRecording());
        // Gives a recording that was wrongly started after the stop the time to appear. Without
        // this pause the next check would pass before it could.
        QTest::qWait(50);
        QVERIFY(!rig.recorder->isRecording());
        tiles.activate(ActionTilesModel::note);
        QTRY_COMPARE(rig.recorder->activeKind(), std::optional(RecordingKind::note));
        tiles.activate(ActionTilesModel::note);
        QTRY_VERIFY(!rig.recorder->isRecording());

        tiles.activate(ActionTilesModel::transcribe);
        // The rig counts requests to choose files instead of opening a dialog.
        QCOMPARE(rig.filesChosen, 1);
        tiles.activate(ActionTilesModel::ask);
        QCOMPARE(rig.appState->sidebar(), SidebarItem::ask);
    }

    // ---- cards --------------------------------------------------------------------------------------

    void cardRowsAndCounts() {
        ShellRig rig(fixture::empty);
        QList<QUuid> ids;
        for (int i = 0; i < 10; ++i) {
            // Each meeting is a day older than the one before, so the newest-first rows have the
            // same numbers as the titles and the list of ids.
            Recording r = recordingOf(RecordingKind::meeting, rigNow.addDays(-i), u"Meeting %1"_qs.arg(i));
            ids << r.id;
            rig.library->upsertRecording(r);
        }
        CardModel& meetings = *rig.overview->meetings();
        QCOMPARE(meetings.total(), 10);
        QCOMPARE(meetings.rowCount(), 3);
        QCOMPARE(cardData(meetings, 0, CardModel::TitleRole).toString(), u"Meeting 0"_qs);
        // Asking for the number of rows changes nothing: 200 holds 4 rows of 42, and the card
        // grows from its first 3 once setLimit() is called. The total counts all ten throughout.
        QCOMPARE(meetings.rowsFor(200, true), 4);
        meetings.setLimit(meetings.rowsFor(200, true));
        QCOMPARE(meetings.rowCount(), 4);
        QCOMPARE(rig.overview->notes()->total(), 0);

        meetings.activate(2);
        // A click does two things: it changes the section and selects the recording of that row,
        // here the one from two days ago.
        QCOMPARE(rig.appState->sidebar(), SidebarItem::meetings);
        QCOMPARE(rig.appState->selectedRecording(), ids[2]);

        // The last one deleted: the card turns empty.
        for (const QUuid& id : ids)
            rig.library->deleteRecording(id);
        QCOMPARE(meetings.total(), 0);
        QCOMPARE(meetings.rowCount(), 0);
    }

    // A row shows a line of a title, a note or a dictation: one of megabytes is cut to its start there,
    // never laid out whole.
    void hugeTextsShowTheirStartInRows() {
        ShellRig rig(fixture::empty);
        // A little over ten million characters, without a space or a sentence mark, so neither a
        // word break nor the end of a sentence can shorten it by chance.
        const QString huge(10 << 20, u'w');
        const Recording meeting = recordingOf(RecordingKind::meeting, rigNow, huge);
        rig.library->upsertRecording(meeting);
        Recording note = recordingOf(RecordingKind::note, rigNow);
        note.noteText = huge.left(1 << 20);
        rig.library->upsertRecording(note);
        Dictation d = dictationOf(1, rigNow);
        d.text = huge.left(1 << 20);
        rig.library->addDictation(d);
        // At most 2,000 characters and an ellipsis, U+2026. With the ellipsis taken off, the rest
        // must be the beginning of the text, so a cut from the middle or end would fail.
        const auto isStart = [&](const QVariant& shown) {
            const QString text = shown.toString();
            return text.size() <= 2001 && text.endsWith(QChar(0x2026)) && huge.startsWith(text.chopped(1));
        };
        QVERIFY(isStart(cardData(*rig.overview->meetings(), 0, CardModel::TitleRole)));
        QVERIFY(isStart(cardData(*rig.overview->notes(), 0, CardModel::PreviewRole)));
        QVERIFY(isStart(cardData(*rig.overview->history(), 0, CardModel::TitleRole)));
        QCOMPARE(rig.library->findRecording(meeting.id)->title, huge); // the library keeps the whole
    }

    void headerOpensItsSection() {
        ShellRig rig(fixture::empty);
        QSignalSpy changed(rig.appState.get(), &AppState::sidebarChanged);
        rig.overview->files()->open();
        QCOMPARE(rig.appState->sidebar(), SidebarItem::files);
        rig.overview->files()->open();
        // The second open() asks for the section already shown, so the count stays at the one
        // signal of the first.
        QCOMPARE(changed.count(), 1);
        rig.overview->history()->open();
        QCOMPARE(rig.appState->sidebar(), SidebarItem::history);
    }

    void emptyStarters() {
        ShellRig rig(fixture::empty);
        // Each empty card starts what would fill it: the files card asks for files and records
        // nothing, the other two start a recording of their own kind.
        rig.overview->files()->startEmpty();
        QCOMPARE(rig.filesChosen, 1);
        QVERIFY(!rig.recorder->isRecording());
        rig.overview->notes()->startEmpty();
        QTRY_COMPARE(rig.recorder->activeKind(), std::optional(RecordingKind::note));
        // The recorder handles one recording at a time, so the note ends before the meetings card
        // is tried.
        rig.stopRecording();
        rig.overview->meetings()->startEmpty();
        QTRY_COMPARE(rig.recorder->activeKind(), std::optional(RecordingKind::meeting));
        QVERIFY(rig.overview->files()->acceptsDrops());
        QVERIFY(!rig.overview->meetings()->acceptsDrops());
        QVERIFY(!rig.overview->history()->emptyIsButton());
    }

    void historyRowFocusesThenSwitches() {
        ShellRig rig(fixture::empty);
        const Dictation d = dictationOf(4, rigNow.addDays(-1), u"Mail"_qs);
        rig.library->addDictation(d);
        QStringList order;
        // Both signals write to one list, which records their order. The focus has to come first,
        // so that the history section finds the dictation to show when it opens.
        connect(rig.appState.get(), &AppState::focusedDictationChanged, this, [&] { order << u"focus"_qs; });
        connect(rig.appState.get(), &AppState::sidebarChanged, this, [&] { order << u"section"_qs; });
        CardModel& history = *rig.overview->history();
        QCOMPARE(cardData(history, 0, CardModel::DetailRole).toString(), u"Yesterday · Mail"_qs);
        QCOMPARE(history.rowTip(), u"Open in History"_qs);
        history.activate(0);
        QCOMPARE(order, (QStringList{u"focus"_qs, u"section"_qs}));
        QCOMPARE(rig.appState->focusedDictation(), d.id);
        QCOMPARE(rig.appState->sidebar(), SidebarItem::history);
        // A row beyond the last one must raise neither signal, so the list keeps its two entries.
        history.activate(7); // no such row
        QCOMPARE(order.size(), 2);
    }

    // A dictation list that is not newest first (edited by hand, or written by an older program): the card
    // still shows the newest dictations, newest first.
    void historyCardShowsTheNewestWhateverTheFileOrder() {
        ShellRig rig(fixture::empty);
        const Dictation may = dictationOf(3, QDateTime(QDate(2025, 5, 22), QTime(9, 0), QTimeZone::utc()));
        const Dictation march = dictationOf(3, QDateTime(QDate(2025, 3, 15), QTime(9, 0), QTimeZone::utc()));
        const Dictation january = dictationOf(3, QDateTime(QDate(2025, 1, 2), QTime(9, 0), QTimeZone::utc()));
        // Each goes on top: the list reads January, May, March.
        for (const Dictation& d : {march, may, january})
            rig.library->addDictation(d);
        CardModel& history = *rig.overview->history();
        // A card that took the first two of the list as stored would show January and May; sorting
        // by date first gives May and March. The limit does not touch the total.
        history.setLimit(2);
        QCOMPARE(history.rowCount(), 2);
        QCOMPARE(cardData(history, 0, CardModel::IdRole).toString(), may.id.toString(QUuid::WithoutBraces));
        QCOMPARE(cardData(history, 1, CardModel::IdRole).toString(), march.id.toString(QUuid::WithoutBraces));
        QCOMPARE(history.total(), 3);
    }

    void playMarkOnlyWithAClip() {
        ShellRig rig(fixture::empty);
        Dictation kept = dictationOf(2, rigNow);
        // Both dictations name a clip, but just one of the files exists. The mark has to depend on
        // the file and not on the name.
        kept.audioFile = u"kept.m4a"_qs;
        Dictation lost = dictationOf(2, rigNow.addSecs(-5));
        lost.audioFile = u"lost.m4a"_qs;
        QFile clip(rig.library->dictationAudioFolder() + u"/kept.m4a"_qs);
        // Opening for writing creates the file, and an empty one is enough because it is never
        // played here. It exists before the card is asked for its rows.
        QVERIFY(clip.open(QIODevice::WriteOnly));
        clip.close();
        rig.library->addDictation(lost);
        rig.library->addDictation(kept);
        const CardModel& history = *rig.overview->history();
        QCOMPARE(cardData(history, 0, CardModel::HasAudioRole).toBool(), true);
        QCOMPARE(cardData(history, 1, CardModel::HasAudioRole).toBool(), false);
    }

    void meetingIconByApplicationName() {
        ShellRig rig(fixture::empty);
        // An installed call application with an icon file.
        const QString apps = rig.dir.path() + u"/applications"_qs;
        QVERIFY(QDir().mkpath(apps));
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        QVERIFY(icon.save(rig.dir.path() + u"/zoom.png"_qs));
        // The file name without its ending is the application's id, one of those listed for that
        // name, and this is the id the card is expected to return.
        QFile desktop(apps + u"/us.zoom.xos.desktop"_qs);
        QVERIFY(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Zoom\nIcon=" + rig.dir.path().toUtf8() + "/zoom.png\n");
        desktop.close();

        Recording known = recordingOf(RecordingKind::meeting, rigNow.addSecs(-10));
        known.appName = u"Zoom"_qs;
        // Three meetings ten seconds apart, so they fill rows 0 to 2 in this order: the exact
        // name, the same name in lower case, and no name at all.
        Recording small = recordingOf(RecordingKind::meeting, rigNow.addSecs(-20));
        small.appName = u"zoom"_qs;
        Recording none = recordingOf(RecordingKind::meeting, rigNow.addSecs(-30));
        Recording note = recordingOf(RecordingKind::note, rigNow.addSecs(-40));
        for (const Recording& r : {known, small, none, note})
            rig.library->upsertRecording(r);
        const CardModel& meetings = *rig.overview->meetings();
        QCOMPARE(cardData(meetings, 0, CardModel::IconIdRole).toString(), u"us.zoom.xos"_qs);
        // Without a match there is no icon id, and the row falls back to a symbol on the gradient.
        // A note has a different symbol and no gradient.
        for (int row : {1, 2}) {
            QCOMPARE(cardData(meetings, row, CardModel::IconIdRole).toString(), QString());
            QCOMPARE(cardData(meetings, row, CardModel::SymbolRole).toString(), u"video.fill"_qs);
            QCOMPARE(cardData(meetings, row, CardModel::OnGradientRole).toBool(), true);
        }
        const CardModel& notes = *rig.overview->notes();
        QCOMPARE(cardData(notes, 0, CardModel::SymbolRole).toString(), u"doc.plaintext"_qs);
        QCOMPARE(cardData(notes, 0, CardModel::OnGradientRole).toBool(), false);
    }

    void undecodableRecordingIsNotListed() {
        ShellRig rig(fixture::empty);
        const QString base = rig.library->baseFolder();
        Recording good = recordingOf(RecordingKind::file, rigNow, u"Readable"_qs);
        rig.library->upsertRecording(good);
        rig.library->flush(); // on disk before a second library reads the folder
        // Named by an id without braces, so that the folder looks like one of a recording and the
        // loader does try to read it.
        const QString broken = rig.library->recordingsFolder() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(QDir().mkpath(broken));
        QFile file(broken + u"/recording.json"_qs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        file.close();

        // A library loaded afresh over the same folder, with a card over it.
        Library reloaded(base, [](const QString&) { return true; }, [] {}, rig.clock);
        // The card gets the second library but shares the other services with the rig. The library
        // is declared before the card and so outlives it.
        CardModel::Services services;
        services.library = &reloaded;
        services.appState = rig.appState.get();
        services.recorder = rig.recorder.get();
        services.clock = &rig.clock;
        CardModel files(CardModel::Kind::files, services);
        // The broken folder neither counts nor hides the readable recording beside it.
        QCOMPARE(files.total(), 1);
        QCOMPARE(cardData(files, 0, CardModel::TitleRole).toString(), u"Readable"_qs);
    }

    void talkCardFollowsTheRecorder() {
        ShellRig rig(fixture::empty);
        const TalkCardModel& talk = *rig.shell->talk();
        QCOMPARE(talk.status(), u"Ready to listen"_qs);
        QCOMPARE(talk.keyLabel(), u"Menu"_qs);
        // 75 s read as 1:15. The card is not refreshed by the test: both the start and the stop
        // must reach it from the recorder.
        rig.startRecording(RecordingKind::note, {0.3f}, 75);
        QCOMPARE(talk.status(), u"Recording · 1:15"_qs);
        QVERIFY(talk.recording());
        rig.stopRecording();
        QCOMPARE(talk.status(), u"Ready to listen"_qs);
    }
};

int main(int argc, char** argv) {
    // Both are read while Qt starts up, so they are set before the application object. The first
    // removes the need for a display, the second the need for a graphics card when windows are
    // drawn.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // Set before any rig is built, so that text which follows the default locale comes out the
    // same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestOverview test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_overview.moc"
