// talvo-gallery OUTDIR: renders every registered page and state of the windows to PNG files in OUTDIR,
// light and dark, from generated fixture libraries. Runs without a display (offscreen, software
// renderer) and without animations, so the pictures are the settled states.

#include "model/AppState.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "ui/history/ClipPlayer.h"
#include "ui/history/HistoryModel.h"
#include "ui/mini/MiniRecorderWindow.h"
#include "ui/recordings/RecordingPages.h"
#include "recordings/Recorder.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/SettingsGallery.h"
#include "ui/gallery/ShellRig.h"
#include "ui/kit/Toast.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"
#include "ui/vocabulary/VocabularyModel.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QQuickView>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QEventLoop>
#include <QTimer>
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

// The mini recorder on a plain backdrop, as it floats over other windows.
void miniShot(ShellRig& rig, const QString& name) {
    QQuickView* view = rig.mini->window();
    if (!view) {
        ++failed;
        return;
    }
    // The offscreen grab has no desktop behind the window: the backdrop is its clear colour for the shot.
    const QColor backdrop = themeName == u"dark" ? QColor(0x2A, 0x2D, 0x33) : QColor(0xD8, 0xDC, 0xE2);
    view->setColor(backdrop);
    const QImage bar = renderWindow(*view);
    view->setColor(Qt::transparent);
    QImage out(bar.size() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    out.fill(backdrop);
    QPainter(&out).drawImage(20, 20, bar);
    save(out, name);
}

void renderRecordings() {
    const QList<float> levels{0.1f, 0.2f, 0.5f, 0.9f, 0.7f, 0.3f, 0.1f, 0.05f, 0.4f, 0.8f, 1.0f, 0.6f,
                              0.3f, 0.2f, 0.5f, 0.7f, 0.4f, 0.2f, 0.1f, 0.3f, 0.6f, 0.9f, 0.5f, 0.2f};
    const SidebarItem sections[] = {SidebarItem::meetings, SidebarItem::notes, SidebarItem::files};
    {
        ShellRig rig(fixture::empty);
        for (SidebarItem item : sections) {
            rig.appState->setSidebar(item);
            shot(rig, rawValue(item) + QStringLiteral("-empty"));
        }
    }
    {
        ShellRig rig(fixture::typical);
        for (SidebarItem item : sections) {
            rig.appState->setSidebar(item);
            shot(rig, rawValue(item) + QStringLiteral("-typical"));
        }
        if (auto* field = findItem(rig.window->window()->contentItem(), QStringLiteral("linkField"))) {
            field->setProperty("text", QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
            shot(rig, QStringLiteral("files-link-typed"));
        }
        rig.appState->setSidebar(SidebarItem::meetings);
        rig.startRecording(RecordingKind::meeting, levels, 65);
        shot(rig, QStringLiteral("meetings-live"));
        rig.stopRecording();
    }
    {
        // Rows in every state, a long right-to-left title and a long left-to-right one.
        ShellRig rig(fixture::empty);
        const QDateTime now = rig.clock.now();
        const auto add = [&rig](const QString& title, const QDateTime& date, Recording::Status status,
                                std::optional<double> progress, const std::optional<QString>& summary) {
            Recording r;
            r.id = QUuid::createUuid();
            r.kind = RecordingKind::meeting;
            r.title = title;
            r.date = date;
            r.duration = 754;
            r.appName = QStringLiteral("Zoom");
            r.status = status;
            r.progress = progress;
            r.summary = summary;
            rig.library->upsertRecording(r);
            return r.id;
        };
        add(QStringLiteral("Design review"), now.addSecs(-600), Recording::Status::transcribing, 0.42, std::nullopt);
        add(QStringLiteral("Vendor call"), now.addSecs(-1200), Recording::Status::transcribing, std::nullopt,
            std::nullopt);
        add(QStringLiteral("Weekly sync"), now.addSecs(-3600), Recording::Status::failed, std::nullopt, std::nullopt);
        const QUuid rtl = add(QStringLiteral("مراجعة الميزانية الشهرية مع فريق التصميم والبحث والمنصة حول خارطة الطريق"),
                              now.addDays(-1), Recording::Status::ready, std::nullopt,
                              QStringLiteral("تمت مراجعة الميزانية واتفق الفريق على الخطوات التالية."));
        add(QStringLiteral("Quarterly review with the design, research and platform teams about the roadmap"),
            now.addDays(-3), Recording::Status::ready, std::nullopt,
            QStringLiteral("We agreed to ship the release next week after testing, and to ask Maya about the "
                           "launch plan before Friday."));
        add(QStringLiteral("Last year's kickoff"), now.addYears(-1), Recording::Status::ready, std::nullopt,
            std::nullopt);
        rig.appState->setSidebar(SidebarItem::meetings);
        rig.startRecording(RecordingKind::meeting, levels, 3725);
        rig.appState->setSelectedRecording(rtl);
        shot(rig, QStringLiteral("meetings-rows"));
        rig.recordings->page(RecordingKind::meeting).requestDelete(rtl);
        shot(rig, QStringLiteral("meetings-delete-dialog"));
        rig.recordings->page(RecordingKind::meeting).cancelDelete();
        rig.stopRecording();
    }
    {
        ShellRig rig(fixture::empty);
        rig.startRecording(RecordingKind::meeting, levels, 0);
        miniShot(rig, QStringLiteral("mini-meeting-start"));
        rig.stopRecording();
        rig.startRecording(RecordingKind::note, levels, 42);
        rig.recorder->bookmark();
        rig.clock.setNow(rig.clock.now().addSecs(3725 - 42));
        rig.timers.advance(std::chrono::milliseconds(Recorder::clockIntervalMs));
        miniShot(rig, QStringLiteral("mini-note-marked"));
        rig.stopRecording();
    }
}

/// Adds the history's example rows (clean-up changes, a clip, both directions, emoji, a long text).
void addHistoryExamples(ShellRig& rig) {
    const QList<Dictation> examples = fixture::historyExamples(rig.clock.now(), rig.library->dictationAudioURL());
    for (auto it = examples.crbegin(); it != examples.crend(); ++it)
        rig.library->addDictation(*it);
}

QQuickItem* pageItem(ShellRig& rig, const QString& name) {
    return rig.window->window() ? rig.window->window()->findChild<QQuickItem*>(name) : nullptr;
}

void renderHistory() {
    {
        ShellRig rig(fixture::empty);
        rig.prefs->setTrigger(TriggerKey::rightCommand);
        rig.appState->setSidebar(SidebarItem::history);
        shot(rig, QStringLiteral("history-empty"));
    }
    {
        ShellRig rig(fixture::typical);
        addHistoryExamples(rig);
        // The overview's history card hands over the dictation the clean-up changed.
        rig.appState->setFocusedDictation(rig.library->dictations().first().id);
        rig.appState->setSidebar(SidebarItem::history);
        shot(rig, QStringLiteral("history-typical-expanded"));

        // The clip of the second row at 40 %.
        QEventLoop opening;
        bool playing = false;
        QObject::connect(rig.player.get(), &ClipPlayer::opened, &opening, [&](bool plays) {
            playing = plays;
            opening.quit();
        });
        QTimer::singleShot(5000, &opening, &QEventLoop::quit);
        rig.history->togglePlayback(1);
        opening.exec();
        if (playing) {
            rig.sound->pullPaced(int(0.4 * 3.0 * 48000));
            rig.timers.advance(ClipPlayer::tickInterval);
        }
        shot(rig, QStringLiteral("history-playing-40"));
        rig.player->stop();

        // Right-to-left, mixed and emoji rows, one of them expanded.
        rig.history->toggle(2);
        shot(rig, QStringLiteral("history-rtl-emoji"));

        if (auto* search = pageItem(rig, QStringLiteral("historySearch")))
            search->setProperty("text", QStringLiteral("quarterly budget of 1987"));
        shot(rig, QStringLiteral("history-search-no-results"));
    }
    {
        ShellRig rig(fixture::large);
        rig.appState->setSidebar(SidebarItem::history);
        shot(rig, QStringLiteral("history-large-top"));
        if (auto* list = pageItem(rig, QStringLiteral("historyList"))) {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, rig.history->rowCount() / 2),
                                      Q_ARG(int, 1 /* ListView.Center */));
        }
        shot(rig, QStringLiteral("history-large-halfway"));
    }
}

void renderWords() {
    ShellRig rig(fixture::empty);
    rig.appState->setSidebar(SidebarItem::vocabulary);
    VocabularyModel& words = *rig.vocabulary;
    shot(rig, QStringLiteral("words-dictionary-empty"));
    words.setSection(int(VocabularyModel::Section::snippets));
    shot(rig, QStringLiteral("words-snippets-empty"));
    words.setSection(int(VocabularyModel::Section::commands));
    shot(rig, QStringLiteral("words-commands-english"));
    rig.prefs->setLocaleID(QStringLiteral("es_ES"));
    shot(rig, QStringLiteral("words-commands-spanish"));
    rig.prefs->setLocaleID(QStringLiteral("zz_ZZ"));
    shot(rig, QStringLiteral("words-commands-unknown-language"));
    rig.prefs->setLocaleID(QStringLiteral("en_US"));

    rig.library->setDictionary(fixture::dictionary(7));
    rig.library->setSnippets(fixture::snippets(5));
    words.setSection(int(VocabularyModel::Section::dictionary));
    words.dictionary()->editMishearings(rig.library->dictionary().at(2).id.toString());
    rig.prefs->setRemoveFillers(true);
    rig.prefs->setSpokenPunctuation(true);
    words.tryIt()->setInput(QStringLiteral("um so hi cube netties comma here's my calendar link"));
    shot(rig, QStringLiteral("words-dictionary"));
    words.setSection(int(VocabularyModel::Section::snippets));
    shot(rig, QStringLiteral("words-snippets"));
}

void renderAll() {
    renderOverview();
    renderHistory();
    renderWords();
    renderRecordings();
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
