#pragma once

// Looks for a newer release in the version feed (a small JSON document on the product's web site) and
// offers it in an alert: download in the browser, later, or skip that version. Automatic checks run at
// most every 20 hours and stay silent unless there is something to offer; a check the user asked for
// also says when the program is up to date or the check failed. Main thread only; only the transfer
// waits off it.

#include "model/Prefs.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class Alerts;
class Clock;

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    /// The release the feed describes.
    struct Release {
        QString version;
        std::optional<qint64> build;
        QString url; ///< what "Download Update" opens
        std::optional<QString> notes;
        /// Decoded for the feed's sake; no Linux release needs a minimum system version.
        std::optional<QString> minimumSystemVersion;
        bool operator==(const Release&) const = default;
    };

    /// Where the settings keep what the checker reads and writes.
    static constexpr const char* autoCheckKey = Prefs::autoCheckUpdatesKey;
    static constexpr const char* lastCheckedKey = Prefs::lastUpdateCheckKey;
    static constexpr const char* skippedVersionKey = Prefs::skippedUpdateVersionKey;

    /// Automatic checks wait this long after the last successful one.
    static constexpr std::chrono::seconds checkInterval{72000};
    /// A last check further ahead than this is a clock error: the next automatic check runs (and, when
    /// it succeeds, stores the time it ran). Closer ahead it stops checks as a recent one does.
    static constexpr std::chrono::seconds clockErrorAhead{86400};

    /// `feedAddress` is the configured feed (the built-in one when empty or not a URL); `version` and
    /// `build` describe the running program ("0" and 0 when unreadable). Reads the time of the last
    /// successful check from `prefs`, which also holds the automatic-check switch and the skipped version.
    UpdateChecker(Prefs& prefs, Alerts& alerts, const Clock& clock, const QString& feedAddress,
                  const QString& version, const QString& build, QObject* parent = nullptr);

    /// The feed actually used: the configured address, or the built-in one.
    QUrl feedURL() const { return m_feed; }
    QString currentVersion() const { return m_version; }
    qint64 currentBuild() const { return m_build; }

    bool checking() const { return m_checking; }
    std::optional<QDateTime> lastChecked() const { return m_lastChecked; }

    /// Starts an automatic check when automatic checks are on and the last successful check is at least
    /// 20 hours old, or more than a day in the future (a clock that was wrong). Returns at once.
    void checkIfDue();
    /// One check, including the alert it shows. A check while another runs does nothing.
    QCoro::Task<> check(bool userInitiated);

    /// Compares dotted version texts piece by piece: <0, 0 or >0. Pieces that are not whole numbers
    /// (or overflow) count as 0, missing pieces as 0, so "1.0" equals "1" and "1.10" is above "1.9".
    static int compareVersions(QStringView a, QStringView b);
    /// The release of a feed document; nothing when a required member is missing or any member has
    /// the wrong type (null counts as absent).
    static std::optional<Release> decodeRelease(const QByteArray& json);

    /// How long a transfer may take; 15 s unless a test says otherwise.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    /// How "Download Update" opens an address; the desktop's handler unless a test says otherwise.
    void setOpenURL(std::function<void(const QUrl&)> open) { m_openURL = std::move(open); }

signals:
    void checkingChanged();
    void lastCheckedChanged();

private:
    QCoro::Task<std::optional<Release>> fetch();
    void presentUpdate(const Release& release);
    void openDownload(const Release& release);
    void showUpToDate();
    void showCheckFailed();
    void setChecking(bool checking);

    Prefs& m_prefs;
    Alerts& m_alerts;
    const Clock& m_clock;
    QNetworkAccessManager m_network;
    QUrl m_feed;
    QString m_version;
    qint64 m_build = 0;
    bool m_checking = false;
    std::optional<QDateTime> m_lastChecked;
    std::chrono::milliseconds m_timeout{15000};
    std::function<void(const QUrl&)> m_openURL;
};

} // namespace talvo
