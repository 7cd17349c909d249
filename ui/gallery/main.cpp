// talvo-gallery OUTDIR: renders every registered page and state of the windows to PNG files in OUTDIR,
// light and dark, from generated fixture libraries. Runs without a display (offscreen, software
// renderer) and without animations, so the pictures are the settled states.

#include "model/AppState.h"
#include "recordings/Recorder.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/SettingsGallery.h"
#include "ui/gallery/ShellRig.h"
#include "ui/kit/Toast.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <memory>

using namespace talvo;

namespace {

QString outDir;
QString themeName;
int written = 0;
int failed = 0;

void save(const QImage& image, const QString& name) {
    const QString path = outDir + u'/' + name + u'-' + themeName + QStringLiteral(".png");
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "talvo-gallery: could not render %s\n", qPrintable(name));
        ++failed;
        return;
    }
    ++written;
    std::printf("%s\n", qPrintable(path));
}

void shot(ShellRig& rig, const QString& name) {
    rig.window->showMainWindow();
    if (!rig.window->window()) {
        ++failed;
        return;
    }
    save(renderWindow(*rig.window->window()), name);
}

/// A gallery sheet of its own (not the main window), given the rig's shell.
void sheet(ShellRig& rig, const QString& file, const QString& name) {
    QQmlComponent component(rig.engine.get(), QUrl(QStringLiteral("qrc:/gallery/") + file));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(rig.shell.get())}}));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        std::fprintf(stderr, "talvo-gallery: %s: %s\n", qPrintable(file), qPrintable(component.errorString()));
        ++failed;
        return;
    }
    save(renderWindow(*window), name);
}

QPalette paletteWithWindow(const QColor& window, const QColor& text) {
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, text);
    return palette;
}

void renderOverview() {
    const QList<float> levels{0.1f, 0.2f, 0.5f, 0.9f, 0.7f, 0.3f, 0.1f, 0.05f, 0.4f, 0.8f, 1.0f, 0.6f,
                              0.3f, 0.2f, 0.5f, 0.7f, 0.4f, 0.2f, 0.1f, 0.3f, 0.6f, 0.9f, 0.5f, 0.2f};
    {
        ShellRig rig(fixture::empty);
        shot(rig, QStringLiteral("overview-empty"));
    }
    {
        ShellRig rig(fixture::typical);
        shot(rig, QStringLiteral("overview-typical"));
        // Below 640 points the page scrolls and the cards keep their natural height.
        rig.window->window()->resize(1240, 639);
        shot(rig, QStringLiteral("overview-height-639"));
        rig.window->window()->resize(1240, 800);
        rig.startRecording(RecordingKind::meeting, levels, 65);
        // Starting shows the meetings; come back to the overview.
        rig.appState->setSidebar(SidebarItem::overview);
        shot(rig, QStringLiteral("overview-recording-meeting"));
        rig.setPermissions(false, false);
        shot(rig, QStringLiteral("overview-permissions-missing"));
        rig.stopRecording();
    }
    {
        ShellRig rig(fixture::large);
        shot(rig, QStringLiteral("overview-large-library"));
        sheet(rig, QStringLiteral("ModelSheet.qml"), QStringLiteral("models"));
    }
}

void renderAll() {
    renderOverview();
    renderSettings(save);
    {
        ShellRig rig(fixture::typical);
        for (SidebarItem item : allSidebarItems) {
            rig.appState->setSidebar(item);
            shot(rig, QStringLiteral("shell-") + rawValue(item));
        }
        rig.appState->setSidebar(SidebarItem::overview);
        rig.toast->show(QStringLiteral("Transcript copied"));
        shot(rig, QStringLiteral("shell-toast"));
        rig.timers.advance(Toast::holdTime);

        const QList<float> levels{0.1f, 0.2f, 0.5f, 0.9f, 0.7f, 0.3f, 0.1f, 0.05f, 0.4f, 0.8f, 1.0f, 0.6f,
                                  0.3f, 0.2f, 0.5f, 0.7f, 0.4f, 0.2f, 0.1f, 0.3f, 0.6f, 0.9f, 0.5f, 0.2f};
        rig.appState->setSidebar(SidebarItem::meetings);
        rig.startRecording(RecordingKind::meeting, levels, 3725);
        shot(rig, QStringLiteral("rail-live-meeting-selected"));
        rig.setPermissions(false, false);
        sheet(rig, QStringLiteral("ShellParts.qml"), QStringLiteral("parts-meeting-both-missing"));
        rig.stopRecording();
        rig.appState->setSidebar(SidebarItem::overview);
        // A voice note needs the microphone.
        rig.setPermissions(true, true);
        rig.startRecording(RecordingKind::note, levels.mid(0, 10), 59.9);
        rig.setPermissions(true, false);
        shot(rig, QStringLiteral("rail-live-note"));
        sheet(rig, QStringLiteral("ShellParts.qml"), QStringLiteral("parts-note-accessibility-missing"));
        rig.stopRecording();
        sheet(rig, QStringLiteral("KitSheet.qml"), QStringLiteral("kit"));
    }
    {
        ShellRig rig(fixture::empty);
        shot(rig, QStringLiteral("rail-empty-library"));
    }
    {
        ShellRig rig(fixture::large);
        rig.appState->setSidebar(SidebarItem::history);
        shot(rig, QStringLiteral("rail-large-library"));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    qputenv("TALVO_NO_MOTION", "1");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: talvo-gallery OUTDIR\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "talvo-gallery: cannot create %s\n", argv[1]);
        return 1;
    }
    themeName = QStringLiteral("light");
    QGuiApplication::setPalette(paletteWithWindow(QColor(0xEC, 0xEC, 0xEC), Qt::black));
    renderAll();
    themeName = QStringLiteral("dark");
    QGuiApplication::setPalette(paletteWithWindow(QColor(0x32, 0x32, 0x32), Qt::white));
    renderAll();
    std::fprintf(stderr, "talvo-gallery: %d pictures written, %d failed\n", written, failed);
    return failed == 0 ? 0 : 1;
}
