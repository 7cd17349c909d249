/*
 * Fetches the feed, compares its release with the running version and lets the user decide through
 * an alert. checkIfDue() filters automatic checks by setting and age, then hands over to check(),
 * which awaits fetch() and picks the alert. The m_checking flag spans the transfer and the alert,
 * so checks do not overlap. Only a readable feed moves the stored check time; a failed check
 * leaves it, so the next automatic attempt is not held back.
 */
#include "app/UpdateChecker.h"

#include "model/Clock.h"
#include "model/DeleteLater.h"
#include "model/RecordJson.h"
#include "platform/Alerts.h"

#include <QCoroNetworkReply>
#include <QDesktopServices>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cmath>
#include <limits>
#include <memory>

namespace talvo {

namespace {

const QString builtInFeed = QStringLiteral("https://talvo.app/version.json");

// A piece of a version: optional sign, then digits only; anything else, or an overflow, is 0.
qint64 versionPiece(QStringView piece) {
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);
    if (!ok)
        return 0;
    // toLongLong tolerates surrounding spaces, so the characters are checked again: " 5" becomes
    // 0, while +5 stays 5.
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar c = piece[i];
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'+' || c == u'-')))
            return 0;
    }
    return value;
}

bool isLoopbackHost(const QString& host) {
    if (host == u"localhost")
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The feed is fetched over https; plain http only from this machine, where tests serve it.
bool isTrustedFeed(const QUrl& url) {
    return url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host()));
}

// Clears ok on a wrong type and never sets it, so one flag, true at first, can gather the outcome
// of several calls.
std::optional<QString> optionalString(const QJsonObject& object, QStringView key, bool& ok) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        ok = false;
    return value.toString();
}

} // namespace

UpdateChecker::UpdateChecker(Prefs& prefs, Alerts& alerts, const Clock& clock,
                             const QString& feedAddress, const QString& version, const QString& build,
                             QObject* parent)
    : QObject(parent), m_prefs(prefs), m_alerts(alerts), m_clock(clock),
      m_openURL([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    const QUrl configured(feedAddress, QUrl::StrictMode);
    // A relative address such as version.json also falls back to the built-in feed. An absolute
    // one that isTrustedFeed() rejects is kept, and fetch() then yields nothing.
    m_feed = !configured.isValid() || configured.isRelative() ? QUrl(builtInFeed) : configured;
    m_version = version.isEmpty() ? QStringLiteral("0") : version;
    bool ok = false;
    m_build = build.toLongLong(&ok);
    if (!ok)
        m_build = 0;

    m_lastChecked = m_prefs.lastUpdateCheck();
}

int UpdateChecker::compareVersions(QStringView a, QStringView b) {
    const QList<QStringView> left = a.split(u'.', Qt::SkipEmptyParts);
    const QList<QStringView> right = b.split(u'.', Qt::SkipEmptyParts);
    // The shorter version is padded with zeros and the first differing piece decides: 1.2.3b
    // against 1.2.3 compares 0 with 3 at the last piece and gives -1. Empty pieces are dropped
    // beforehand, so 1..2 equals 1.2.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? versionPiece(left[i]) : 0;
        const qint64 y = i < right.size() ? versionPiece(right[i]) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateChecker::Release> UpdateChecker::decodeRelease(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue version = object.value(u"version");
    const QJsonValue url = object.value(u"url");
    if (!version.isString() || !url.isString())
        return std::nullopt;

    Release release;
    release.version = version.toString();
    release.url = url.toString();
    const QJsonValue build = object.value(u"build");
    if (!build.isUndefined() && !build.isNull()) {
        // A whole number in the 64-bit range; 42.5 or "42" make the feed unreadable.
        const double number = build.toDouble(std::nan(""));
        // The bounds are -2^63 and 2^63 as doubles. The upper one is excluded because the largest
        // qint64 is 2^63 - 1, which a double cannot hold exactly.
        if (!build.isDouble() || std::trunc(number) != number || number < -9.2233720368547758e18 ||
            number >= 9.2233720368547758e18)
            return std::nullopt;
        release.build = build.toInteger();
    }
    bool ok = true;
    release.notes = optionalString(object, u"notes", ok);
    release.minimumSystemVersion = optionalString(object, u"minimumSystemVersion", ok);
    if (!ok)
        return std::nullopt;
    return release;
}

void UpdateChecker::checkIfDue() {
    if (!m_prefs.autoCheckUpdates())
        return;
    if (m_lastChecked) {
        // Positive when the last check lies in the past. An age of 3600 or -3600 s skips the
        // check; 72000 s, or -90000 s from a clock that was over a day ahead, lets it run.
        const qint64 age = m_lastChecked->secsTo(m_clock.now());
        // A clock set back a little must not make the checker ask the feed again at every start; one
        // that was far ahead when the check was stored must not stop checks for ever.
        if (age >= -clockErrorAhead.count() && age < checkInterval.count())
            return;
    }
    check(false); // runs to its end on its own
}

QCoro::Task<> UpdateChecker::check(bool userInitiated) {
    if (m_checking)
        co_return;
    // Set before the first suspension, so a call arriving during the transfer returns at the test
    // above.
    setChecking(true);
    QPointer<UpdateChecker> self(this);
    const std::optional<Release> release = co_await fetch();
    // The checker may be destroyed during the transfer; after that no member may be touched.
    if (!self)
        co_return;

    if (!release) {
        if (userInitiated)
            showCheckFailed();
        setChecking(false);
        co_return;
    }

    // Stored before an update alert opens, so the check counts whatever the user answers, and
    // before the signal, so its receivers read the new time.
    m_lastChecked = m_clock.now();
    m_prefs.setLastUpdateCheck(*m_lastChecked);
    emit lastCheckedChanged();

    const int order = compareVersions(release->version, m_version);
    // With equal versions the build decides: feed build 12 beats running build 10, while a feed
    // without a build counts as 0 and does not.
    const bool newer = order > 0 || (order == 0 && release->build.value_or(0) > m_build);
    if (!newer) {
        if (userInitiated)
            showUpToDate();
    } else if (userInitiated || m_prefs.skippedUpdateVersion() != release->version) {
        // A skipped version is matched by its exact text and silences automatic checks only; a
        // different newer version is still offered.
        presentUpdate(*release);
    }
    // The checker may have been destroyed while an alert ran its event loop, hence the second
    // test.
    if (self)
        setChecking(false);
}

QCoro::Task<std::optional<UpdateChecker::Release>> UpdateChecker::fetch() {
    if (!isTrustedFeed(m_feed))
        co_return std::nullopt;
    QNetworkRequest request(m_feed);
    // A cached copy of the feed could hide a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(int(m_timeout.count()));
    // Deleted later: the coroutine resumes inside the reply's finished signal.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network.get(request));
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived, as after a refused connection.
    if (!status.isValid() || status.toInt() != 200)
        co_return std::nullopt;
    // A transfer can break off after its 200 status, so the error is tested as well.
    if (reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    co_return decodeRelease(reply->readAll());
}

void UpdateChecker::presentUpdate(const Release& release) {
    QString details = QStringLiteral("You have version ") + m_version + QLatin1Char('.');
    if (release.notes && !release.notes->isEmpty())
        details += QStringLiteral("\n\nWhat\u2019s new:\n") + *release.notes;
    details += QStringLiteral("\n\nDownload the new version, then install it in place of this one. Your "
                              "settings and library are kept.");
    const Alert alert{
        QStringLiteral("Talvo ") + release.version + QStringLiteral(" is available"),
        details,
        {QStringLiteral("Download Update"), QStringLiteral("Later"), QStringLiteral("Skip This Version")},
        Alert::Style::informational};
    // The answer is an index into the button list above, so the cases must follow its order.
    // Later, or no button at all, stores nothing, and the same release can be offered at the next
    // due check.
    switch (m_alerts.run(alert)) {
    case 0:
        openDownload(release);
        break;
    case 2:
        m_prefs.setSkippedUpdateVersion(release.version);
        break;
    default:
        break;
    }
}

void UpdateChecker::openDownload(const Release& release) {
    // QUrl lower-cases the scheme, so HTTPS passes the test below; an address without a host is
    // dropped without a message.
    const QUrl url(release.url, QUrl::StrictMode);
    // Only a web address: a feed must not make the desktop open a file or start another program.
    if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty())
        m_openURL(url);
}

void UpdateChecker::showUpToDate() {
    m_alerts.run({QStringLiteral("You\u2019re up to date"),
                  QStringLiteral("Talvo ") + m_version + QStringLiteral(" is the newest version."),
                  {QStringLiteral("OK")},
                  Alert::Style::informational});
}

void UpdateChecker::showCheckFailed() {
    m_alerts.run({QStringLiteral("Couldn\u2019t check for updates"),
                  QStringLiteral("Check your internet connection and try again."),
                  {QStringLiteral("OK")},
                  Alert::Style::warning});
}

void UpdateChecker::setChecking(bool checking) {
    // Keeps checkingChanged() to real changes.
    if (m_checking == checking)
        return;
    m_checking = checking;
    emit checkingChanged();
}

} // namespace talvo
