/*
 * Puts the settings window into one state after another and hands a picture of each to the caller.
 * Each block in renderSettings() makes its own SettingsRig, so switches, filters and permissions
 * set for one picture don't reach the next block. Within a block the order counts: files and
 * models change first, then the tab opens, then scrollTo() moves its form, and the picture comes
 * last. When there is no window, `save` still gets the name, with a null image.
 */
#include "ui/gallery/SettingsGallery.h"

#include "model/Permissions.h"
#include "model/MCPAccess.h"
#include "model/Prefs.h"
#include "speechmodels/ModelManager.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/SettingsRig.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTcpServer>
#include <QTcpSocket>

namespace talvo {

namespace {

// Replaces the access log with `lines` made-up entries, one JSON object to a line. It writes
// nothing when the file can't be opened.
void writeLog(const QString& libraryFolder, int lines) {
    // One client writes right to left; details run long, or look like markup.
    static const char* const clients[] = {"Claude Code", "Cursor", "مساعد البحث", "<b>Codex</b>"};
    static const char* const tools[][2] = {{"search_library", "quarterly roadmap"},
                                           {"list_recent", "meeting"},
                                           {"get_item", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                                           {"open_tasks", ""},
                                           {"search_library", "a very long query about the budget review with "
                                                              "the design team and everyone else who came"}};
    QFile file(mcpLogPath(libraryFolder));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (int i = 0; i < lines; ++i) {
        const auto& tool = tools[i % 5];
        // The texts go in as they are, so one added above must need no JSON escaping: no quote,
        // backslash or line break. The last three are filled in by a single arg() call, which
        // leaves a percent sign inside them alone.
        file.write(QStringLiteral(R"({"date":"2026-03-12T%1:%2:00Z","client":"%3","tool":"%4","detail":"%5"})"
                                  "\n")
                       .arg(9 + i / 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(QString::fromUtf8(clients[i % 4]), QString::fromLatin1(tool[0]),
                            QString::fromLatin1(tool[1]))
                       .toUtf8());
    }
}

// Scrolls the form of the tab titled `title`, once laid out, to `y`; to its end when `y` is negative.
void scrollTo(SettingsRig& rig, const QString& title, double y) {
    QQuickWindow* window = rig.window->window();
    if (!window || !waitForFirstFrame(*window))
        return;
    if (QQuickItem* form = findItem(window->contentItem(), QStringLiteral("form-") + title)) {
        // The furthest offset that still fills the form. With content 900 high in a form of 600 it
        // is 300, so 330 is held to 300 and -1 gives 300 too. Content shorter than the form gives
        // 0.
        const double end = std::max(0.0, form->property("contentHeight").toDouble() - form->height());
        form->setProperty("contentY", y < 0 ? end : std::min(y, end));
    }
}

} // namespace

void renderSettings(const std::function<void(const QImage&, const QString&)>& save) {
    const auto shot = [&save](SettingsRig& rig, int tab, const QString& name) {
        rig.window->openTab(tab);
        if (QQuickWindow* window = rig.window->window())
            save(renderWindow(*window), QStringLiteral("settings-") + name);
        else
            save(QImage(), QStringLiteral("settings-") + name);
    };
    {
        SettingsRig rig;
        // In the order of the tab indices, since the loop pairs them by position; a tab added to
        // SettingsModel needs its name here.
        const char* const names[] = {"general", "dictation", "languages", "meetings", "integrations", "permissions"};
        for (int tab = 0; tab < SettingsModel::tabCount; ++tab)
            shot(rig, tab, QString::fromLatin1(names[tab]));
    }
    {
        SettingsRig rig;
        rig.languageModel.state = LanguageModel::Availability::systemUnsupported;
        // The desktop keeps its own action for the key: retrying cannot change it.
        rig.keyboard.value = qint64(2);
        rig.keyboard.stuck = true;
        shot(rig, SettingsModel::dictationTab, QStringLiteral("dictation-polish-unavailable"));
    }
    {
        SettingsRig rig;
        rig.shell.prefs->setTrigger(TriggerKey::rightOption);
        shot(rig, SettingsModel::dictationTab, QStringLiteral("dictation-right-alt"));
    }
    {
        SettingsRig rig;
        // This makes the rig's model and window again, so it comes before anything that is set on
        // them. The preferences belong to the shell and last through it.
        rig.installModel(ModelManager::catalog().first().id);
        rig.shell.prefs->setFavoriteLanguages({QStringLiteral("en_US"), QStringLiteral("fr")});
        shot(rig, SettingsModel::languagesTab, QStringLiteral("languages-whisper"));
        // Whisper's languages, filtered.
        rig.model->languages()->setFilter(QStringLiteral("chinese"));
        // scrollTo() does nothing without a window, so the tab is opened before it and not left to
        // `shot`.
        rig.window->openTab(SettingsModel::languagesTab);
        scrollTo(rig, QStringLiteral("Languages"), -1);
        shot(rig, SettingsModel::languagesTab, QStringLiteral("languages-whisper-filtered"));
    }
    {
        // A download under way, from a hub on the loopback that takes the request and never answers.
        QTcpServer hub;
        // With no port named, the system picks a free one, which serverPort() can tell only after
        // this call. `hub` is declared before the rig and so outlives it; the accepted sockets are
        // the server's children and go with it.
        hub.listen(QHostAddress::LocalHost);
        QList<QTcpSocket*> held;
        QObject::connect(&hub, &QTcpServer::newConnection, [&hub, &held] { held << hub.nextPendingConnection(); });
        SettingsRig rig(fixture::empty, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(hub.serverPort())));
        const ModelManager::Model& model = ModelManager::catalog().last();
        rig.models->downloadModel(model);
        // The hub sends no bytes, so the share shown is given by hand, once the download has
        // begun.
        rig.models->reportProgress(0.42, model);
        QCoreApplication::processEvents();
        shot(rig, SettingsModel::languagesTab, QStringLiteral("languages-download-42"));
    }
    {
        // The classic recogniser's English only: why, and a filter that finds nothing.
        SettingsRig rig;
        rig.window->openTab(SettingsModel::languagesTab);
        scrollTo(rig, QStringLiteral("Languages"), -1);
        shot(rig, SettingsModel::languagesTab, QStringLiteral("languages-classic"));
        rig.model->languages()->setFilter(QStringLiteral("german"));
        // Scrolled again because the filter changes the content's height, and the end is worked
        // out from the height at the time of the call.
        scrollTo(rig, QStringLiteral("Languages"), -1);
        shot(rig, SettingsModel::languagesTab, QStringLiteral("languages-filtered-nothing"));
    }
    {
        SettingsRig rig;
        // Goes through the live access object, so no rebuild() is needed, unlike the file changes
        // in the next block.
        rig.access->setSettings(MCPSwitches::refused());
        shot(rig, SettingsModel::integrationsTab, QStringLiteral("integrations-switches-off"));
    }
    {
        SettingsRig rig;
        // JSON cut off in the middle of a value. The file is closed and the server program removed
        // before rebuild(), so the new MCPAccess starts from both changes.
        QFile switches(mcpSwitchesPath(rig.libraryFolder()));
        if (switches.open(QIODevice::WriteOnly | QIODevice::Truncate))
            switches.write("{\"enabled\": tru");
        switches.close();
        QFile::remove(rig.serverPath());
        rig.rebuild();
        shot(rig, SettingsModel::integrationsTab, QStringLiteral("integrations-damaged-no-server"));
    }
    {
        SettingsRig rig;
        // Thirty entries, 09:00 to 09:29, written before the tab is first opened.
        writeLog(rig.libraryFolder(), 30);
        rig.model->integrations()->copy(IntegrationSettings::cliTitle);
        // The rig names a path for the widgets program but puts no file there, so this is the case
        // where it isn't installed.
        rig.model->integrations()->addWidget();
        rig.window->openTab(SettingsModel::integrationsTab);
        // The log comes after the registration blocks.
        scrollTo(rig, QStringLiteral("Integrations"), 330);
        shot(rig, SettingsModel::integrationsTab, QStringLiteral("integrations-full-log"));
    }
    {
        SettingsRig rig;
        rig.window->openTab(SettingsModel::integrationsTab);
        scrollTo(rig, QStringLiteral("Integrations"), -1);
        shot(rig, SettingsModel::integrationsTab, QStringLiteral("integrations-end"));
        rig.window->openTab(SettingsModel::languagesTab);
        scrollTo(rig, QStringLiteral("Languages"), -1);
        shot(rig, SettingsModel::languagesTab, QStringLiteral("languages-end"));
    }
    {
        SettingsRig rig;
        // The rig starts with everything allowed; these two are taken away, while microphone and
        // speech stay authorized.
        rig.shell.probe.accessibility = false;
        rig.shell.probe.screen = false;
        shot(rig, SettingsModel::permissionsTab, QStringLiteral("permissions-two-missing"));
        // "Allow" on Accessibility where the desktop has no settings page for it.
        rig.shell.probe.settingsPages = false;
        // Row 1 is Accessibility. The probe must lose its settings pages before the request, which
        // would otherwise find them.
        rig.model->permissions()->rows()->request(1);
        shot(rig, SettingsModel::permissionsTab, QStringLiteral("permissions-accessibility-how-to"));
    }
}

void renderSettingsInRoom(const std::function<void(const QImage&, const QString&)>& save, QSize room,
                          const QString& label) {
    SettingsRig rig;
    // Set once, before the first tab opens: one window serves the whole function, so the limit
    // holds for the scrolled pictures too.
    rig.window->fitInto(room);
    const char* const names[] = {"general", "dictation", "languages", "meetings", "integrations", "permissions"};
    for (int tab = 0; tab < SettingsModel::tabCount; ++tab) {
        rig.window->openTab(tab);
        QQuickWindow* window = rig.window->window();
        save(window ? renderWindow(*window) : QImage(),
             QStringLiteral("settings-%1-%2").arg(label, QString::fromLatin1(names[tab])));
    }
    // The title finds the form and, in lower case, names the picture: label "small" gives
    // "settings-small-languages-end".
    for (const QString& title : {QStringLiteral("Languages"), QStringLiteral("Integrations")}) {
        rig.window->openTab(title == u"Languages" ? SettingsModel::languagesTab : SettingsModel::integrationsTab);
        scrollTo(rig, title, -1);
        QQuickWindow* window = rig.window->window();
        save(window ? renderWindow(*window) : QImage(),
             QStringLiteral("settings-%1-%2-end").arg(label, title.toLower()));
    }
}

} // namespace talvo
