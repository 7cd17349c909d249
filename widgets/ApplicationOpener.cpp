#include "widgets/ApplicationOpener.h"

#include "app/launch/LaunchRequest.h"
#include "app/launch/SingleInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace talvo {

namespace {

// A Talvo that is busy still answers within this; one that does not is treated as none.
constexpr int answerTimeoutMs = 5000;

} // namespace

ApplicationOpener::ApplicationOpener(QDBusConnection bus, QString appId, QString launcher)
    : m_bus(std::move(bus)), m_appId(std::move(appId)), m_launcher(std::move(launcher)) {}

QString ApplicationOpener::launcherBesideApplication() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/talvo");
}

bool ApplicationOpener::open(const QUrl& url) const {
    const QString link = url.toString(QUrl::FullyEncoded);
    SingleInstance instance(m_bus, m_appId);
    if (instance.forward({LaunchRequest::Kind::open, {link}, {}}, answerTimeoutMs))
        return true;
    const QFileInfo launcher(m_launcher);
    if (!launcher.isFile() || !launcher.isExecutable())
        return false;
    // Started on its own, it hands the link over itself should a Talvo have come up meanwhile.
    return QProcess::startDetached(m_launcher, {link});
}

} // namespace talvo
