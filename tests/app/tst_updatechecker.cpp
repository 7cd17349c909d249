// The update check against a version feed served on 127.0.0.1, with alerts answered by a fake.

#include "app/UpdateChecker.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeHub.h"
#include "fakes/ManualClock.h"
#include "model/UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace talvo;
using testing::FakeHub;
using namespace std::chrono_literals;

namespace {

// Runs the update checker against a local feed and looks at what it leaves behind: alerts, opened
// addresses, stored preferences and the number of requests. A test first puts a response into the
// hub and, where an offer may appear, sets the button the fake alerts will press. It then builds a
// checker through checker(), waits for the check and compares the results. Feed, preferences and
// answer have to be in place before the check starts. Checkers made within one test share the same
// preferences, so a later one sees what an earlier one stored.
const QString upToDate = u"You\u2019re up to date"_qs;
const QString failed = u"Couldn\u2019t check for updates"_qs;
// Starts with a blank line of its own, so it can follow either the version sentence or the notes
// in the expected texts of alertTexts_data().
const QString closing =
    u"\n\nDownload the new version, then install it in place of this one. Your settings and library are kept."_qs;

QByteArray feed(const char* version, const QByteArray& more = {}) {
    return QByteArray("{\"version\":\"") + version + "\",\"url\":\"https://talvo.app/download\"" + more + "}";
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// _data. init() and cleanup() run around every row, so alerts, preferences and request counts do
// not carry over.
class TestUpdateChecker : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    // Built from *m_defaults, so it is made after it and released before it. Tests write raw keys
    // through m_defaults and the checker finds them through these preferences.
    std::unique_ptr<Prefs> m_prefs;
    std::unique_ptr<FakeHub> m_hub;
    // `answer` is the index of the button the fake presses, and `shown` collects the alerts in
    // order.
    FakeAlerts m_alerts;
    // No test moves this clock, so the time of a check can be compared exactly with now(). init()
    // does not reset it: a test that moved it would pass the new time on to the tests after it.
    // UTC is what makes the stored text end in Z.
    ManualClock m_clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
    // Filled by the hook that checker() installs, so pressing the download button adds an entry
    // here instead of starting a browser.
    QList<QUrl> m_opened;

    // Read at call time because init() makes a new hub for each row, and the address may differ.
    QString hubFeed() const { return m_hub->baseUrl().toString() + u"/version.json"_qs; }

    // The default version 1.0 is older than the 2.0 that most tests serve, so a plain checker()
    // leads to an offer.
    std::unique_ptr<UpdateChecker> checker(const QString& version = u"1.0"_qs, const QString& build = u"1"_qs,
                                           const QString& address = {}) {
        // The test is for null, not empty: leaving the argument out selects the hub, while u""_qs
        // is empty but not null and reaches the checker as it is. With isEmpty() the "empty: built
        // in" row of feedAddress would get the hub's address and fail.
        auto made = std::make_unique<UpdateChecker>(*m_prefs, m_alerts, m_clock,
                                                    address.isNull() ? hubFeed() : address, version, build);
        made->setOpenURL([this](const QUrl& url) { m_opened.append(url); });
        return made;
    }

    // Comparing the whole list checks the number, the order and the titles of the alerts at once;
    // an empty list stands for silence.
    QStringList messages() const {
        QStringList out;
        for (const Alert& alert : m_alerts.shown)
            out.append(alert.message);
        return out;
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(u"Talvo.json"_qs));
        m_prefs = std::make_unique<Prefs>(*m_defaults, u"en_US"_qs);
        m_hub = std::make_unique<FakeHub>();
        m_alerts = FakeAlerts();
        m_opened.clear();
    }
    // Releases in the reverse order of init(): the preferences before the defaults they were built
    // from, and the defaults before the directory that holds their file.
    void cleanup() {
        m_hub.reset();
        m_prefs.reset();
        m_defaults.reset();
        m_dir.reset();
    }

    // The rows show two rules together. An automatic check stays silent unless it has something to
    // offer, while one the user asked for always gives an alert. The build number decides only
    // between equal versions.
    void check_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<bool>("succeeded"); // lastChecked moves
        const QStringList none;
        QTest::newRow("same version, no build, automatic: silent")
            << u"2.0"_qs << u"1"_qs << 200 << feed("2.0") << false << QString() << none << true;
        QTest::newRow("same version, no build, asked: up to date")
            << u"2.0"_qs << u"1"_qs << 200 << feed("2.0") << true << QString() << QStringList{upToDate}
            << true;
        QTest::newRow("same version, build 42 against 41: offered")
            << u"2.0"_qs << u"41"_qs << 200 << feed("2.0", ",\"build\":42") << false << QString()
            << QStringList{u"Talvo 2.0 is available"_qs} << true;
        QTest::newRow("same version, build 42 against 42: up to date")
            << u"2.0"_qs << u"42"_qs << 200 << feed("2.0", ",\"build\":42") << true << QString()
            << QStringList{upToDate} << true;
        // "x" is read as build 0, so the feed's build 1 is higher and the same version is offered
        // again.
        QTest::newRow("unreadable running build counts as 0")
            << u"2.0"_qs << u"x"_qs << 200 << feed("2.0", ",\"build\":1") << false << QString()
            << QStringList{u"Talvo 2.0 is available"_qs} << true;
        QTest::newRow("2.0 against 1.9.9: offered")
            << u"1.9.9"_qs << u"1"_qs << 200 << feed("2.0") << false << QString()
            << QStringList{u"Talvo 2.0 is available"_qs} << true;
        // Pieces compare as numbers: 9 is less than 10, although as text "1.9" would sort after
        // "1.10".
        QTest::newRow("1.9 against 1.10: up to date") << u"1.10"_qs << u"1"_qs << 200 << feed("1.9") << true
                                                      << QString() << QStringList{upToDate} << true;
        QTest::newRow("2.0-beta against 2.0: equal") << u"2.0"_qs << u"0"_qs << 200 << feed("2.0-beta")
                                                     << true << QString() << QStringList{upToDate} << true;
        // 304 is not an error status in HTTP, yet without a body there is no version to compare,
        // so it counts as a failure and the last check time stays unset.
        QTest::newRow("HTTP 304 fails") << u"1.0"_qs << u"1"_qs << 304 << QByteArray() << true << QString()
                                        << QStringList{failed} << false;
        // The body is a valid offer, so the status alone has to make the check fail.
        QTest::newRow("HTTP 404 fails") << u"1.0"_qs << u"1"_qs << 404 << feed("2.0") << true << QString()
                                        << QStringList{failed} << false;
        QTest::newRow("failure of an automatic check is silent")
            << u"1.0"_qs << u"1"_qs << 500 << feed("2.0") << false << QString() << none << false;
        // A build of the wrong type rejects the whole feed, unlike a null build, which is treated
        // as absent and still leads to an offer.
        QTest::newRow("build as a string fails")
            << u"1.0"_qs << u"1"_qs << 200 << feed("2.0", ",\"build\":\"42\"") << true << QString()
            << QStringList{failed} << false;
        QTest::newRow("not JSON fails") << u"1.0"_qs << u"1"_qs << 200 << QByteArray("<html>") << true
                                        << QString() << QStringList{failed} << false;
        QTest::newRow("nulls mean absent")
            << u"1.0"_qs << u"1"_qs << 200
            << feed("2.0", ",\"build\":null,\"notes\":null,\"minimumSystemVersion\":null") << false
            << QString() << QStringList{u"Talvo 2.0 is available"_qs} << true;
        // Skipping silences the offer but the check still succeeded, so its time is stored.
        QTest::newRow("skipped version, automatic: silent")
            << u"1.0"_qs << u"1"_qs << 200 << feed("2.0") << false << u"2.0"_qs << none << true;
        QTest::newRow("skipped version, asked: offered")
            << u"1.0"_qs << u"1"_qs << 200 << feed("2.0") << true << u"2.0"_qs
            << QStringList{u"Talvo 2.0 is available"_qs} << true;
        QTest::newRow("2.0 skipped, 2.1 offered")
            << u"1.0"_qs << u"1"_qs << 200 << feed("2.1") << false << u"2.0"_qs
            << QStringList{u"Talvo 2.1 is available"_qs} << true;
    }
    void check() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, userInitiated);
        QFETCH(QString, skipped);
        QFETCH(QStringList, alerts);
        QFETCH(bool, succeeded);
        auto response = FakeHub::Response::answer(status, body);
        response.contentType = "application/json";
        m_hub->setResponse(u"/version.json"_qs, response);
        // Written before the checker is made, in the way an earlier run would have left it.
        if (!skipped.isEmpty())
            m_defaults->setValue(QLatin1String(UpdateChecker::skippedVersionKey), skipped);
        m_alerts.answer = 1; // "Later" for an offer; out of range for the one-button alerts

        auto updates = checker(version, build);
        QCoro::waitFor(updates->check(userInitiated));
        // One request even for the failing rows: a failed check is not tried again by itself.
        QCOMPARE(m_hub->requestCount(u"/version.json"_qs), 1);
        QCOMPARE(messages(), alerts);
        QVERIFY(!updates->checking());
        QCOMPARE(updates->lastChecked().has_value(), succeeded);
        if (succeeded)
            QCOMPARE(*updates->lastChecked(), m_clock.now());
        // The stored value is checked as well as the checker's own, so a failed check may not
        // leave a time behind for the next start.
        QCOMPARE(m_defaults->storedValue(QLatin1String(UpdateChecker::lastCheckedKey)).isValid(), succeeded);
        QVERIFY(m_opened.isEmpty());
    }

    void alertTexts_data() {
        QTest::addColumn<QByteArray>("more");
        QTest::addColumn<QString>("informative");
        QTest::newRow("with notes") << QByteArray(",\"notes\":\"Faster.\\nFewer bugs.\"")
                                    << u"You have version 1.0.\n\nWhat\u2019s new:\nFaster.\nFewer bugs."_qs +
                                           closing;
        QTest::newRow("empty notes: no section")
            << QByteArray(",\"notes\":\"\"") << u"You have version 1.0."_qs + closing;
        // The offer still appears, with the same text, even for a minimum of 99.0.
        QTest::newRow("a minimum system version changes nothing")
            << QByteArray(",\"minimumSystemVersion\":\"99.0\"") << u"You have version 1.0."_qs + closing;
    }
    void alertTexts() {
        QFETCH(QByteArray, more);
        QFETCH(QString, informative);
        m_hub->setFile(u"/version.json"_qs, feed("2.0", more));
        m_alerts.answer = 1;
        // The temporary checker lives until the end of the full expression, so it is still there
        // while waitFor() runs its check.
        QCoro::waitFor(checker()->check(true));
        // QCOMPARE leaves the test on failure, so front() below is not reached with an empty list.
        QCOMPARE(m_alerts.shown.size(), size_t(1));
        const Alert& alert = m_alerts.shown.front();
        QCOMPARE(alert.message, u"Talvo 2.0 is available"_qs);
        QCOMPARE(alert.informativeText, informative);
        // The order matters, because the answer is an index: 0 downloads, 1 postpones and 2 skips,
        // as the rows of buttons_data() assume.
        QCOMPARE(alert.buttons, (QStringList{u"Download Update"_qs, u"Later"_qs, u"Skip This Version"_qs}));
    }

    void oneButtonAlerts() {
        m_hub->setFile(u"/version.json"_qs, feed("1.0"));
        QCoro::waitFor(checker(u"1.0"_qs)->check(true));
        // Replaces the first response, so the second checker fails. Both alerts collect in one
        // list: index 0 is "up to date" and index 1 is the failure.
        m_hub->setResponse(u"/version.json"_qs, FakeHub::Response::answer(500));
        QCoro::waitFor(checker(u"1.0"_qs)->check(true));
        QCOMPARE(m_alerts.shown.size(), size_t(2));
        QCOMPARE(m_alerts.shown[0].informativeText, u"Talvo 1.0 is the newest version."_qs);
        QCOMPARE(m_alerts.shown[0].style, Alert::Style::informational);
        QCOMPARE(m_alerts.shown[1].message, failed);
        QCOMPARE(m_alerts.shown[1].informativeText, u"Check your internet connection and try again."_qs);
        QCOMPARE(m_alerts.shown[1].style, Alert::Style::warning);
        for (const Alert& alert : m_alerts.shown)
            QCOMPARE(alert.buttons, QStringList{u"OK"_qs});
    }

    void buttons_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened"); // empty: nothing opened
        QTest::addColumn<QString>("skipped");
        QTest::newRow("Download Update opens the address")
            << 0 << u"https://talvo.app/download"_qs << u"https://talvo.app/download"_qs << QString();
        // The offer is shown and its download button pressed, but the address from the feed is
        // dropped because of its scheme.
        QTest::newRow("a file address is never opened")
            << 0 << u"file:///etc/passwd"_qs << QString() << QString();
        QTest::newRow("another scheme is never opened")
            << 0 << u"javascript:alert(1)"_qs << QString() << QString();
        // The space in the host name makes the QUrl invalid.
        QTest::newRow("an invalid address does nothing")
            << 0 << u"http://exa mple.com/"_qs << QString() << QString();
        QTest::newRow("Later does nothing")
            << 1 << u"https://talvo.app/download"_qs << QString() << QString();
        QTest::newRow("Skip This Version remembers it")
            << 2 << u"https://talvo.app/download"_qs << QString() << u"2.0"_qs;
        QTest::newRow("closed without a button")
            << -1 << u"https://talvo.app/download"_qs << QString() << QString();
    }
    void buttons() {
        QFETCH(int, button);
        QFETCH(QString, url);
        QFETCH(QString, opened);
        QFETCH(QString, skipped);
        // Written out here because feed() has a fixed address. The url is not escaped, so a row
        // must not contain quotes or backslashes.
        m_hub->setFile(u"/version.json"_qs, "{\"version\":\"2.0\",\"url\":\"" + url.toUtf8() + "\"}");
        m_alerts.answer = button;
        QCoro::waitFor(checker()->check(true));
        QCOMPARE(m_alerts.shown.size(), size_t(1));
        // The empty case needs its own list: QUrl(QString()) would put one empty address into the
        // expected list instead of none.
        QCOMPARE(m_opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        QCOMPARE(m_defaults->string(QLatin1String(UpdateChecker::skippedVersionKey)).value_or(QString()),
                 skipped);
    }

    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("1.0 = 1") << u"1.0"_qs << u"1"_qs << 0;
        QTest::newRow("1 = 1.0.0") << u"1"_qs << u"1.0.0"_qs << 0;
        QTest::newRow("1.10 > 1.9") << u"1.10"_qs << u"1.9"_qs << 1;
        QTest::newRow("2.0 > 1.9.9") << u"2.0"_qs << u"1.9.9"_qs << 1;
        QTest::newRow("empty pieces dropped: 1..2 = 1.2") << u"1..2"_qs << u"1.2"_qs << 0;
        // An empty version has no pieces, and missing pieces count as 0, so it equals 0.0.
        QTest::newRow("empty = 0") << QString() << u"0.0"_qs << 0;
        QTest::newRow("2.0-beta = 2.0") << u"2.0-beta"_qs << u"2.0"_qs << 0;
        // A piece that is not wholly a number becomes 0; its leading digits are not used, so "2a"
        // is 0 and not 2.
        QTest::newRow("1.2a = 1.0") << u"1.2a"_qs << u"1.0"_qs << 0;
        // The second pieces are read as -1 and 0, so the first version is the lower one.
        QTest::newRow("signs read") << u"1.-1"_qs << u"1.+0"_qs << -1;
        QTest::newRow("overflow is 0") << u"1.99999999999999999999"_qs << u"1.0"_qs << 0;
        // 9223372036854775807 is the largest signed 64-bit value. It is still read as a number,
        // while the longer piece in the row above no longer fits and becomes 0.
        QTest::newRow("largest piece read") << u"1.9223372036854775807"_qs << u"1.1"_qs << 1;
        QTest::newRow("space inside a piece is 0") << u"1. 2"_qs << u"1.0"_qs << 0;
        QTest::newRow("other digits are 0") << u"1.\u0662"_qs << u"1.0"_qs << 0;
    }
    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(UpdateChecker::compareVersions(a, b), order);
        // Swapping the arguments has to turn the sign round, so each row also covers the opposite
        // order.
        QCOMPARE(UpdateChecker::compareVersions(b, a), -order);
    }

    // The rows sit on both sides of each limit. A check is due from 72000 s (20 hours) on, and a
    // stored time up to 86400 s (one day) ahead is still believed; one second more and it is
    // ignored.
    void checkIfDue_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<qint64>("age"); // seconds since the last successful check; 0: never checked
        QTest::addColumn<bool>("checks");
        QTest::newRow("never checked") << true << qint64(0) << true;
        QTest::newRow("automatic checks off") << false << qint64(0) << false;
        QTest::newRow("71999 s ago") << true << qint64(71999) << false;
        QTest::newRow("72000 s ago") << true << qint64(72000) << true;
        QTest::newRow("an hour in the future: the clock was set back") << true << qint64(-3600) << false;
        QTest::newRow("a day in the future") << true << qint64(-86400) << false;
        QTest::newRow("more than a day in the future: a clock error") << true << qint64(-86401) << true;
        QTest::newRow("years in the future") << true << qint64(-4 * 365 * 86400) << true;
    }
    void checkIfDue() {
        QFETCH(bool, automatic);
        QFETCH(qint64, age);
        QFETCH(bool, checks);
        m_hub->setFile(u"/version.json"_qs, feed("1.0"));
        m_defaults->setValue(QLatin1String(UpdateChecker::autoCheckKey), automatic);
        // A negative age gives a time ahead of the clock: -3600 stores 13:00 against a clock at
        // 12:00. Age 0 stores nothing, so "checked this very second" cannot be written as a row.
        if (age != 0)
            m_defaults->setValue(QLatin1String(UpdateChecker::lastCheckedKey),
                                 m_clock.now().addSecs(-age).toString(Qt::ISODate));
        auto updates = checker(u"1.0"_qs);
        QCOMPARE(updates->lastChecked().has_value(), age != 0);
        updates->checkIfDue();
        // Read before the event loop runs again: checkIfDue() has to mark the check as running
        // before it returns. QTRY_VERIFY then runs the loop until the check is over.
        QCOMPARE(updates->checking(), checks);
        QTRY_VERIFY(!updates->checking());
        QCOMPARE(m_hub->requestCount(u"/version.json"_qs), checks ? 1 : 0);
        QVERIFY(m_alerts.shown.empty());
        // A check that ran stores its own time, which puts a wrong future date right.
        const QDateTime stored = checks ? m_clock.now() : m_clock.now().addSecs(-age);
        // With automatic checks off and no stored time there is nothing to compare.
        if (checks || age != 0)
            QCOMPARE(updates->lastChecked(), stored);
    }

    // The setting reads as true while nothing is stored under its key, so the default comes from
    // the program and not from the file.
    void automaticChecksAreOnByDefault() {
        auto updates = checker();
        QVERIFY(m_defaults->boolean(QLatin1String(UpdateChecker::autoCheckKey)));
        QVERIFY(!m_defaults->storedValue(QLatin1String(UpdateChecker::autoCheckKey)).isValid());
    }

    void lastCheckedIsKept() {
        m_hub->setFile(u"/version.json"_qs, feed("1.0"));
        QCoro::waitFor(checker(u"1.0"_qs)->check(false));
        QCOMPARE(m_defaults->storedValue(QLatin1String(UpdateChecker::lastCheckedKey)).toString(),
                 u"2026-03-01T12:00:00Z"_qs);
        // A second checker, made after the first is gone, has to read the time back from the
        // preferences.
        QCOMPARE(checker()->lastChecked(), m_clock.now());
    }

    void aSecondCheckWhileOneRuns() {
        auto stalled = FakeHub::Response::answer(200, feed("2.0"));
        // The feed sends no body and then stalls, which keeps the first check running for as long
        // as the test needs it.
        stalled.sendBytes = 0;
        stalled.then = FakeHub::Response::Then::stall;
        m_hub->setResponse(u"/version.json"_qs, stalled);
        auto updates = checker();
        QCOMPARE(updates->timeout(), 15000ms);
        // Shortened from 15 s so that the stalled check fails quickly.
        updates->setTimeout(300ms);

        // A QCoro task starts running when it is called, so the check is already under way before
        // anything waits for it.
        QCoro::Task<> first = updates->check(true);
        QVERIFY(updates->checking());
        QCoro::waitFor(updates->check(true)); // returns at once, silently
        QVERIFY(m_alerts.shown.empty());
        // The task can only be moved, not copied, and is handed over to waitFor() here.
        QCoro::waitFor(std::move(first)); // the feed never finishes: the check fails at the time-out
        QCOMPARE(messages(), QStringList{failed});
        QCOMPARE(m_hub->requestCount(u"/version.json"_qs), 1);
        QVERIFY(!updates->checking());
        QVERIFY(!updates->lastChecked());
    }

    void feedAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("used");
        QTest::newRow("empty: built in") << u""_qs << u"https://talvo.app/version.json"_qs;
        // Without a scheme it is not a full address, so the built-in feed takes its place.
        QTest::newRow("not an address: built in")
            << u"version.json"_qs << u"https://talvo.app/version.json"_qs;
        QTest::newRow("another https feed")
            << u"https://example.org/v.json"_qs << u"https://example.org/v.json"_qs;
    }
    // Looks only at the chosen address and starts no check, so the public feed is not contacted.
    void feedAddress() {
        QFETCH(QString, address);
        QFETCH(QString, used);
        QCOMPARE(checker(u"1.0"_qs, u"1"_qs, address)->feedURL(), QUrl(used));
    }

    void untrustedFeedsAreNeverFetched_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("a file") << u"file:///tmp/version.json"_qs;
        QTest::newRow("plain http to another host") << u"http://192.0.2.1/version.json"_qs;
    }
    // A refused address ends like any other failed check: the user who asked gets the alert, and
    // no check time is kept.
    void untrustedFeedsAreNeverFetched() {
        QFETCH(QString, address);
        auto updates = checker(u"1.0"_qs, u"1"_qs, address);
        QCoro::waitFor(updates->check(true));
        QCOMPARE(messages(), QStringList{failed});
        QVERIFY(!updates->lastChecked());
    }
};

// No GUI application is needed, as alerts are faked and opened addresses are only recorded.
QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
