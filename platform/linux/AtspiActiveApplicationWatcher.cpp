// GLib headers use "signals" as a field name, which Qt defines as a keyword: include them first.
#include <atspi/atspi.h>

#include "platform/linux/AtspiActiveApplicationWatcher.h"
#include "platform/linux/AtspiObjects.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace talvo {

namespace {

using atspi::hasState;
using atspi::Ref;
using atspi::takeString;

void onEvent(AtspiEvent* event, void* data) {
    if (event->source)
        static_cast<AtspiActiveApplicationWatcher*>(data)->focusChanged(event->source, event->detail1 != 0);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

QString processName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

QString executableName(qint64 pid) {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName();
}

} // namespace

AtspiActiveApplicationWatcher::AtspiActiveApplicationWatcher(QObject* parent) : QObject(parent) {
    // Anything but a fresh or an earlier start means no accessibility bus (see AtspiFocusedText).
    const int status = atspi_init();
    m_ready = status == 0 || status == 1;
}

AtspiActiveApplicationWatcher::~AtspiActiveApplicationWatcher() {
    if (m_listener) {
        atspi_event_listener_deregister(m_listener, "object:state-changed:focused", nullptr);
        g_object_unref(m_listener);
    }
}

bool AtspiActiveApplicationWatcher::start(Handler handler) {
    if (!m_ready)
        return false;
    m_handler = std::move(handler);
    if (!m_listener) {
        m_listener = atspi_event_listener_new(onEvent, this, nullptr);
        if (!atspi_event_listener_register(m_listener, "object:state-changed:focused", nullptr)) {
            g_object_unref(m_listener);
            m_listener = nullptr;
            return false;
        }
    }
    return true;
}

void AtspiActiveApplicationWatcher::focusChanged(AtspiAccessible* object, bool focused) {
    if (!focused)
        return;
    Ref application(atspi_accessible_get_application(object, nullptr));
    if (!application)
        return;
    const auto app = describe(application.get());
    if (!app || (m_front && *m_front == *app))
        return;
    m_front = app;
    if (m_handler)
        m_handler(*app);
}

std::optional<RunningApplication> AtspiActiveApplicationWatcher::describe(AtspiAccessible* application) {
    RunningApplication app;
    app.pid = qint64(atspi_accessible_get_process_id(application, nullptr));
    if (app.pid <= 0)
        return std::nullopt;
    const QString accessibleName = takeString(atspi_accessible_get_name(application, nullptr));
    const QString command = processName(app.pid);
    const QString executable = executableName(app.pid);
    QString desktopName;
    if (const auto match = m_desktopFiles.find(accessibleName, {accessibleName, accessibleName.toLower(),
                                                                executable, command, command.toLower()})) {
        app.bundleID = match->id;
        desktopName = match->name;
    }
    app.name = !desktopName.isEmpty() ? desktopName : !accessibleName.isEmpty() ? accessibleName : command;
    return app;
}

namespace {

bool hasActiveWindow(AtspiAccessible* app) {
    const gint windows = atspi_accessible_get_child_count(app, nullptr);
    for (gint w = 0; w < windows; ++w) {
        Ref window(atspi_accessible_get_child_at_index(app, w, nullptr));
        if (window && hasState(window.get(), ATSPI_STATE_ACTIVE))
            return true;
    }
    return false;
}

} // namespace

std::optional<RunningApplication> AtspiActiveApplicationWatcher::frontmost() {
    if (!m_ready)
        return m_front;
    // Asked anew: a program's focus event may have gone out before it was on the bus to be seen. Our
    // own windows are not asked (we would wait on ourselves); the last event tells about them. The
    // application in front last time is asked first, since it usually still is: each question is a
    // round trip to another program.
    const auto own = guint(QCoreApplication::applicationPid());
    Ref desktop(atspi_get_desktop(0));
    const gint apps = desktop ? atspi_accessible_get_child_count(desktop.get(), nullptr) : 0;
    std::vector<std::pair<guint, Ref>> others;
    for (gint i = 0; i < apps; ++i) {
        Ref app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        const guint pid = app ? atspi_accessible_get_process_id(app.get(), nullptr) : 0;
        if (app && pid != own)
            others.emplace_back(pid, std::move(app));
    }
    std::stable_partition(others.begin(), others.end(),
                          [this](const auto& app) { return m_front && qint64(app.first) == m_front->pid; });
    for (const auto& [pid, app] : others) {
        if (!hasActiveWindow(app.get()))
            continue;
        if (m_front && m_front->pid == qint64(pid))
            return m_front;
        if (auto found = describe(app.get()))
            m_front = found;
        return m_front;
    }
    return m_front;
}

} // namespace talvo
