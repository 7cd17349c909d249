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
#include "ui/recordings/RecordingPaperModel.h"
#include "ui/gallery/FixtureLibrary.h"
#include "recordings/Recorder.h"
#include "ui/gallery/OnboardingGallery.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/SettingsGallery.h"
#include "ui/gallery/ShellRig.h"
#include "ui/kit/Theme.h"
#include "ui/kit/Toast.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"
#include "ui/vocabulary/VocabularyModel.h"
#include "ui/ask/AskModel.h"
#include "widgets/WidgetGallery.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QProcess>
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
#include <tuple>

using namespace talvo;

namespace {

// State shared by the whole program. main sets the folder once and the theme name before each
// pass; save reads both to build a path. Failures are only counted, so one broken picture doesn't
// stop the others, and main turns a nonzero count into exit code 1.
QString outDir;
// Ends every file name and picks the backdrop in miniShot. It doesn't change the look by itself:
// main sets the application palette next to it, and the two must agree or the pictures carry the
// wrong suffix.
QString themeName;
int written = 0;
int failed = 0;

// Writes one picture as OUTDIR/NAME-THEME.png: "overview-empty" in the light pass becomes
// overview-empty-light.png. A null image and a failed write are treated alike. A name used twice
// in one pass overwrites the earlier picture, so names must be unique. It is also handed as a
// callback to the widget, settings and onboarding galleries, so their pictures are named and
// counted the same way.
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

// Shows the main window before grabbing it, which also makes it on the first call. Code that
// reaches for rig.window->window() without showing it relies on an earlier shot with the same rig.
void shot(ShellRig& rig, const QString& name) {
    rig.window->showMainWindow();
    if (!rig.window->window()) {
        ++failed;
        return;
    }
    save(renderWindow(*rig.window->window()), name);
}

/// Resizes the main window, made first if it is not yet: it is made on first showing.
bool resizeWindow(ShellRig& rig, int width, int height) {
    // The window is touched only once create() has succeeded. A failure is counted here, so a
    // caller only has to skip its picture.
    if (!rig.window->create()) {
        std::fprintf(stderr, "talvo-gallery: the main window could not be made\n");
        ++failed;
        return false;
    }
    rig.window->window()->resize(width, height);
    return true;
}

/// A gallery sheet of its own (not the main window), given the rig's shell.
void sheet(ShellRig& rig, const QString& file, const QString& name) {
    // The object is declared after the component and so destroyed before it; both live only until
    // the picture is saved. The shell is passed as an initial property because it then has its
    // value before the sheet's bindings are first evaluated, rather than being null for a moment.
    QQmlComponent component(rig.engine.get(), QUrl(QStringLiteral("qrc:/gallery/") + file));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(rig.shell.get())}}));
    // One check covers two failures: a file that didn't load gives a null object, and a root that
    // isn't a window fails the cast. The component's error string explains the first.
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        std::fprintf(stderr, "talvo-gallery: %s: %s\n", qPrintable(file), qPrintable(component.errorString()));
        ++failed;
        return;
    }
    save(renderWindow(*window), name);
}

// Starts from the application's current palette and replaces four roles, so the others carry over
// from one pass to the next. Base and Text get the same pair as Window and WindowText, which keeps
// fields and page in one scheme.
QPalette paletteWithWindow(const QColor& window, const QColor& text) {
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, text);
    return palette;
}

// Each block builds a rig of its own, so library, window size, permissions and recording never
// leak from one group of pictures into the next. Within a block the order matters, since every
// step starts from the state the last one left.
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
        // Back to the full height, so the recording and permission pictures below don't show the
        // scrolling layout.
        rig.window->window()->resize(1240, 800);
        rig.startRecording(RecordingKind::meeting, levels, 65);
        // Starting shows the meetings; come back to the overview.
        rig.appState->setSidebar(SidebarItem::overview);
        shot(rig, QStringLiteral("overview-recording-meeting"));
        // Taken away while the meeting is still running, so this picture holds both the live
        // recording and the missing permissions.
        rig.setPermissions(false, false);
        shot(rig, QStringLiteral("overview-permissions-missing"));
        rig.stopRecording();
    }
    {
        // Cards of one row with different row counts still share their top and height.
        ShellRig rig(fixture::uneven);
        shot(rig, QStringLiteral("overview-uneven-cards"));
    }
    {
        // The desktop's larger text; the layout keeps its shape.
        for (const double points : {13.75, 16.5}) {
            // Set before the rig is built, so the window comes up at this text size. The block
            // further down covers the other path, where the size changes under a window that
            // already shows. The file name takes its number from Theme::textScale, not from the
            // points.
            Theme::setDesktopFontPointsForTesting(points);
            ShellRig rig(fixture::typical);
            shot(rig, QStringLiteral("overview-text-%1x").arg(Theme::textScale(points)));
        }
        // The font override belongs to the process, not to a rig. Without this line the "before"
        // picture would already be drawn at 16.5 points.
        Theme::setDesktopFontPointsForTesting(0);
        // Made larger while the window shows, with the permission notice: the same layout at once.
        ShellRig rig(fixture::typical);
        rig.setPermissions(false, false);
        shot(rig, QStringLiteral("overview-text-live-before"));
        Theme::setDesktopFontPointsForTesting(16.5);
        shot(rig, QStringLiteral("overview-text-1.5x-live"));
        Theme::setDesktopFontPointsForTesting(0);
    }
    {
        ShellRig rig(fixture::large);
        shot(rig, QStringLiteral("overview-large-library"));
        sheet(rig, QStringLiteral("ModelSheet.qml"), QStringLiteral("models"));
    }
}

// The mini recorder on a plain backdrop, as it floats over other windows.
void miniShot(ShellRig& rig, const QString& name) {
    // Takes the mini recorder's own window, not the main one, so it doesn't go through shot. The
    // callers start a recording first; a missing window counts as a failure.
    QQuickView* view = rig.mini->window();
    if (!view) {
        ++failed;
        return;
    }
    // The offscreen grab has no desktop behind the window: the backdrop is its clear colour for the shot.
    const QColor backdrop = themeName == u"dark" ? QColor(0x2A, 0x2D, 0x33) : QColor(0xD8, 0xDC, 0xE2);
    view->setColor(backdrop);
    const QImage bar = renderWindow(*view);
    // The window gets its transparent clear colour back, since the same rig can take another mini
    // picture later.
    view->setColor(Qt::transparent);
    // Leaves a border of 20 pixels on each side: a bar of 300 by 60 becomes a picture of 340 by
    // 100 with the bar drawn at (20, 20).
    QImage out(bar.size() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    out.fill(backdrop);
    // The painter is a temporary and ends with this statement, so drawing is finished before save
    // reads the image.
    QPainter(&out).drawImage(20, 20, bar);
    save(out, name);
}

void renderRecordings() {
    const QList<float> levels{0.1f, 0.2f, 0.5f, 0.9f, 0.7f, 0.3f, 0.1f, 0.05f, 0.4f, 0.8f, 1.0f, 0.6f,
                              0.3f, 0.2f, 0.5f, 0.7f, 0.4f, 0.2f, 0.1f, 0.3f, 0.6f, 0.9f, 0.5f, 0.2f};
    // The order matters below: files comes last, so its page is still the one showing when the
    // link field is looked up after the loop.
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
        // The address is only typed, not submitted. If the field isn't found, this picture is left
        // out without counting as a failure, unlike a missing item passed to click.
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
        // The rows' dates are offsets from the rig's clock rather than the system's, so their ages
        // relative to that clock are the same in every run.
        const QDateTime now = rig.clock.now();
        // Adds a meeting that differs from the others only in what the arguments say, and returns
        // its new id so that a row can be selected later. The duration of 754 seconds is 12
        // minutes 34 seconds.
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
        // Two transcribing rows on purpose: this one has a known progress of 42 %, the next one
        // has none, which is a separate state from a progress of zero.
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
        // 3725 seconds is 1 hour, 2 minutes and 5 seconds, so the clock needs its hours part.
        rig.startRecording(RecordingKind::meeting, levels, 3725);
        // Selected after the recording has started, so that nothing the start does to the
        // selection can replace it in the picture.
        rig.appState->setSelectedRecording(rtl);
        shot(rig, QStringLiteral("meetings-rows"));
        // Only asks for the deletion, which brings up the question. It is cancelled after the
        // picture, so the recording stays in the library and the dialog is gone before the
        // recording stops.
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
        // The bookmark above is made at 42 seconds; the clock then jumps 3683 seconds ahead, which
        // puts the note at 3725, or 1:02:05, with the mark far behind.
        rig.clock.setNow(rig.clock.now().addSecs(3725 - 42));
        // Moving the wall clock fires no timers. The recorder's clock tick runs on the separate
        // manual timers, so these are moved one interval as well; without that the bar would still
        // show the old time.
        rig.timers.advance(std::chrono::milliseconds(Recorder::clockIntervalMs));
        miniShot(rig, QStringLiteral("mini-note-marked"));
        rig.stopRecording();
    }
}

// Finds a named item in the main window, showing the window first so that its content exists.
// Returns null if the window or the item is missing, which click then counts.
QQuickItem* windowItem(ShellRig& rig, const QString& name) {
    rig.window->showMainWindow();
    return rig.window->window() ? findItem(rig.window->window()->contentItem(), name) : nullptr;
}

// Emits the item's "clicked" signal directly, without a pointer event, so position, overlap and
// the enabled state play no part. The item needs a "clicked" without parameters. A null item
// counts as a failure and the run goes on.
void click(QQuickItem* item) {
    if (item)
        QMetaObject::invokeMethod(item, "clicked");
    else
        ++failed;
}

// A ready recording with the fields that suit its kind: an app name for a meeting, a source file
// name for a file. Each call makes a new id, so two results can live in one library. The duration
// is 32 minutes 14 seconds.
Recording inspectorExample(RecordingKind kind, const QDateTime& date) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.date = date;
    r.duration = 1934;
    r.status = Recording::Status::ready;
    const auto segment = [&r](const std::optional<QString>& speaker, const QString& text) {
        // Read before the new segment is appended, so the size is the segment's own index: the
        // starts are 0, 6, 12 and 18 seconds, each line ending where the next begins.
        const double start = r.segments.size() * 6.0;
        r.segments << TranscriptSegment{QUuid::createUuid(), start, start + 6, speaker, text};
    };
    switch (kind) {
    case RecordingKind::meeting:
        r.title = QStringLiteral("Launch plan with Maya");
        r.appName = QStringLiteral("Zoom");
        r.summary = QStringLiteral("We agreed to ship after testing.");
        segment(QStringLiteral("You"), QStringLiteral("Let's go through the launch plan for next week."));
        segment(QStringLiteral("Them"), QStringLiteral("Sure. Testing ends on Thursday, so Friday works."));
        segment(QStringLiteral("You"), QStringLiteral("Then I'll send the deck to Maya today."));
        // A line without a speaker between named ones: the inspector has to cope with the missing
        // name.
        segment(std::nullopt, QStringLiteral("(laughter)"));
        r.tasks = {TaskItem::make(QStringLiteral("Send the deck to Maya")),
                   TaskItem::make(QStringLiteral("Book the launch room for Friday afternoon with the whole team")),
                   TaskItem::make(QStringLiteral("مراجعة الميزانية قبل الإطلاق"))};
        // One task done and two open, so both looks are in the same picture.
        r.tasks[0].done = true;
        break;
    case RecordingKind::note:
        r.title = QStringLiteral("Idea for the onboarding");
        segment(std::nullopt, QStringLiteral("Maybe the first screen should ask for the trigger key."));
        break;
    case RecordingKind::file:
        r.title = QStringLiteral("Podcast episode 12");
        r.sourceFileName = QStringLiteral("episode-12.mp3");
        segment(std::nullopt, QStringLiteral("Welcome back to the show."));
        break;
    }
    return r;
}

// One rig runs through the whole function, so the steps can't be reordered freely: the write-up
// gate, its message and the selected recording carry over from one picture to the next.
void renderInspector() {
    ShellRig rig(fixture::empty);
    const QDateTime now = rig.clock.now();
    const Recording meeting = inspectorExample(RecordingKind::meeting, now.addSecs(-3600));
    // Built by a second call rather than copied from the first meeting, which gives it its own id;
    // a copy would replace that meeting in the library. With summary, tasks and segments gone, it
    // is the one the write-ups are asked for.
    Recording bare = inspectorExample(RecordingKind::meeting, now.addSecs(-7200));
    bare.title = QStringLiteral("Vendor call");
    bare.summary.reset();
    bare.tasks.clear();
    bare.segments.clear();
    const Recording note = inspectorExample(RecordingKind::note, now.addSecs(-600));
    const Recording file = inspectorExample(RecordingKind::file, now.addSecs(-900));
    for (const Recording& r : {meeting, bare, note, file})
        rig.library->upsertRecording(r);

    rig.appState->selectRecording(meeting.id);
    // "Them" being renamed: the field starts empty and the user has typed a name.
    rig.window->showMainWindow();
    QQuickItem* content = rig.window->window()->contentItem();
    // Every speaker label has the same object name, so the right one is told apart by its text. If
    // none reads "Them" the pointer stays null and click counts the failure.
    QQuickItem* them = nullptr;
    for (QQuickItem* item : findItems(content, QStringLiteral("speakerName")))
        if (item->property("text").toString() == u"Them")
            them = item;
    click(them);
    // The rename fields share a name too; the visible one belongs to the speaker just clicked. Its
    // text is set without being confirmed, so the picture shows the edit still open.
    for (QQuickItem* field : findItems(content, QStringLiteral("speakerField")))
        if (field->isVisible())
            field->setProperty("text", QStringLiteral("Maya"));
    shot(rig, QStringLiteral("inspector-meeting"));

    rig.appState->selectRecording(note.id);
    shot(rig, QStringLiteral("inspector-note-no-highlights"));
    rig.appState->selectRecording(file.id);
    shot(rig, QStringLiteral("inspector-file-no-summary"));

    // The write-up running, then its message.
    rig.appState->selectRecording(bare.id);
    // The gate must be closed before the click. An open gate would let the write-up answer at
    // once, and the running state could not be pictured.
    rig.writeUps.close();
    rig.writeUpMessage = QStringLiteral("There's no speech in this recording to summarize.");
    click(windowItem(rig, QStringLiteral("summarize")));
    shot(rig, QStringLiteral("inspector-summarizing"));
    // Releases the waiting write-up, which then answers with the message set above.
    rig.writeUps.open();
    shot(rig, QStringLiteral("inspector-message"));

    // The follow-up e-mail: writing one, then a draft.
    rig.writeUps.close();
    // Two clicks in this order: the first opens the popover, and the button for the draft is
    // looked up only after that.
    click(windowItem(rig, QStringLiteral("followUp")));
    click(windowItem(rig, QStringLiteral("writeDraft")));
    shot(rig, QStringLiteral("inspector-popover-writing"));
    rig.writeUps.open();
    // The rig's write-ups change nothing in the library, so the finished draft is put there by
    // hand. Its text has an ampersand and a number sign, characters that markup and URLs treat
    // specially, so the picture tells whether they come out as typed.
    rig.library->updateRecording(bare.id, [](Recording& r) {
        r.followUpEmail = QStringLiteral(
            "Subject: Follow-up: Vendor call\n\nHi all,\n\nthanks for the call today. We agreed on the R&D budget "
            "for item #1 and will send the signed offer by Friday.\n\nBest,\nAda");
    });
    shot(rig, QStringLiteral("inspector-popover-draft"));
}

// The page of one recording in each of its states, each alone in its section.
void renderRecordingPage() {
    // Stores the recording first, so its id can be found when the page looks it up, then opens the
    // section that belongs to its kind and selects it. The name given is without the "recording-"
    // in front.
    const auto show = [](ShellRig& rig, const Recording& r, const QString& name) {
        rig.library->upsertRecording(r);
        rig.appState->setSidebar(r.kind == RecordingKind::meeting ? SidebarItem::meetings
                                 : r.kind == RecordingKind::note  ? SidebarItem::notes
                                                                  : SidebarItem::files);
        rig.appState->setSelectedRecording(r.id);
        shot(rig, QStringLiteral("recording-") + name);
    };
    {
        ShellRig rig(fixture::empty);
        const QList<float> levels{0.2f, 0.5f, 0.9f, 0.4f};
        rig.startRecording(RecordingKind::meeting, levels, 754);
        // This recording is made by the recorder, not by the test data, so its id has to be asked
        // for. The title is changed in the library while the recording is still running.
        if (const auto id = rig.recorder->activeID()) {
            rig.library->updateRecording(*id, [](Recording& r) { r.title = QStringLiteral("Call with Maya"); });
            rig.appState->setSelectedRecording(*id);
        }
        shot(rig, QStringLiteral("recording-meeting-recording"));
        rig.stopRecording();
    }
    // A fixed moment instead of the present, so the dates printed on the pages are the same
    // whatever day the gallery runs.
    const QDateTime now(QDate(2026, 3, 12), QTime(15, 30), QTimeZone::utc());
    {
        ShellRig rig(fixture::empty);
        Recording r = fixture::meeting(0, now.addSecs(-1800));
        r.status = Recording::Status::transcribing;
        // The fixture meeting comes with results that a recording still being transcribed wouldn't
        // have yet, so they are removed. Progress and stage are then set to fill the transcribing
        // state.
        r.summary.reset();
        r.bookmarks.reset();
        r.duration = 1834;
        r.progress = 0.42;
        r.stage = QStringLiteral("Telling speakers apart\u2026");
        show(rig, r, QStringLiteral("transcribing-42"));
    }
    {
        ShellRig rig(fixture::empty);
        Recording r = fixture::meeting(0, now.addDays(-2));
        // A fixture meeting turned into a file: the kind alone isn't enough, the app name has to
        // go and a source file name has to come in. The note and the file without audio below are
        // made in the same way.
        r.kind = RecordingKind::file;
        r.appName.reset();
        r.sourceFileName = QStringLiteral("board-meeting-2026-03-10.mov");
        r.title = QStringLiteral("Board meeting");
        r.summary.reset();
        r.status = Recording::Status::failed;
        r.errorMessage = QStringLiteral(
            "The speech model could not read the audio of this file: the audio track uses a codec that is "
            "not installed on this computer (pcm_s24be in a QuickTime container). Convert the file to M4A "
            "or WAV, or install the FFmpeg codecs, then try again.");
        show(rig, r, QStringLiteral("failed-long-message"));
    }
    {
        ShellRig rig(fixture::empty);
        Recording r = fixture::meeting(40, now.addSecs(-5400));
        // A message on a recording that isn't marked as failed: the page has to show it next to
        // the transcript, not in place of it.
        r.errorMessage = QStringLiteral("The write-up was skipped: no language model is installed.");
        show(rig, r, QStringLiteral("ready-speakers"));
    }
    {
        ShellRig rig(fixture::empty);
        Recording r = fixture::meeting(6, now.addDays(-1));
        r.kind = RecordingKind::note;
        r.appName.reset();
        r.audioFiles = {QStringLiteral("mic.m4a")};
        r.title = QStringLiteral("Ideas for the launch");
        r.summary.reset();
        r.tags = {QStringLiteral("ideas")};
        r.noteText = QStringLiteral(
            "Launch checklist\n\n- Ask Maya for the budget by Friday\n- Ship the release after testing\n"
            "- Write to the first customers the week after");
        show(rig, r, QStringLiteral("note-editor"));
        // The same note with its paper switched from the text to the transcript. The recording is
        // already stored and selected, so this goes straight to shot and spells out the whole
        // name.
        rig.recordings->page(RecordingKind::note).paper()->setShowTranscript(true);
        shot(rig, QStringLiteral("recording-note-transcript"));
    }
    {
        ShellRig rig(fixture::empty);
        Recording r = fixture::meeting(5, now.addDays(-3));
        r.kind = RecordingKind::file;
        r.appName.reset();
        r.sourceFileName = QStringLiteral("interview.mp3");
        r.title = QStringLiteral("Interview");
        // With no audio file the page has a transcript but nothing to play.
        r.audioFiles.clear();
        r.bookmarks.reset();
        show(rig, r, QStringLiteral("file-without-audio"));
    }
    {
        ShellRig rig(fixture::empty);
        Recording r = fixture::meeting(8, now.addSecs(-600));
        r.tags.clear();
        // Twenty-one tags, enough to need several lines. They are read as UTF-8 because the last
        // one has an accented letter, which reading as Latin-1 would break in two.
        for (const char* t : {"planning", "platform", "q3", "budget", "launch", "customers", "roadmap",
                              "design-review", "hiring", "follow-up", "maya", "release-2026.4", "risk",
                              "infra", "mobile", "web", "metrics", "okr", "retro", "c#", "très-important"})
            r.tags << QString::fromUtf8(t);
        show(rig, r, QStringLiteral("many-tags"));
    }
    {
        ShellRig rig(fixture::empty);
        Recording r = fixture::meeting(0, now.addSecs(-7200));
        r.title = QStringLiteral("مراجعة الميزانية الشهرية مع فريق التصميم");
        r.summary = QStringLiteral("تمت مراجعة الميزانية واتفق الفريق على الخطوات التالية. سترسل مايا الخطة يوم الجمعة.");
        r.tags = {QStringLiteral("ميزانية"), QStringLiteral("فريق")};
        const QStringList lines{
            QStringLiteral("مرحبا بالجميع، لنبدأ بمراجعة الميزانية لهذا الشهر."),
            QStringLiteral("الأرقام جيدة، لكننا تجاوزنا الخطة في التسويق بنسبة عشرة بالمئة."),
            QStringLiteral("OK, let's move the launch to next week then."),
            QStringLiteral("موافق. سأرسل الخطة الجديدة يوم الجمعة مع التفاصيل الكاملة لكل فريق وما يحتاجه من دعم."),
        };
        double at = 0;
        // Each line lasts 6 seconds and the next starts 7 after it, which leaves a second of
        // silence: the starts are 0, 7, 14 and 21. Even lines are "You", odd ones "Them". The
        // third line is English, so one left-to-right line sits among the others.
        for (int i = 0; i < lines.size(); ++i) {
            r.segments << TranscriptSegment{QUuid::createUuid(), at, at + 6,
                                            i % 2 ? QStringLiteral("Them") : QStringLiteral("You"), lines[i]};
            at += 7;
        }
        // After four lines this is 28 seconds, one past the end of the last line. The bookmark at
        // 8 falls inside the second line, which runs from 7 to 13.
        r.duration = at;
        r.bookmarks = QList<double>{8};
        show(rig, r, QStringLiteral("right-to-left"));
    }
}

/// Adds the history's example rows (clean-up changes, a clip, both directions, emoji, a long text).
void addHistoryExamples(ShellRig& rig) {
    // The library's audio folder is passed along so that the example with a clip can have its
    // sound where the library looks for it. The examples go in from last to first; renderHistory
    // depends on the resulting order, since it takes the first dictation and rows 1 and 2 by
    // position.
    const QList<Dictation> examples = fixture::historyExamples(rig.clock.now(), rig.library->dictationAudioFolder());
    for (auto it = examples.crbegin(); it != examples.crend(); ++it)
        rig.library->addDictation(*it);
}

// Searches the window's object tree, not the tree of visual items that findItem is given. It
// doesn't show the window, so it finds nothing before the rig's first shot.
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
        // The clip opens asynchronously, so this is connected before playback is asked for, or the
        // signal could come too early to be heard. The loop is the connection's context: when it
        // goes out of scope the connection goes too, and the captured locals aren't used after
        // their end.
        QObject::connect(rig.player.get(), &ClipPlayer::opened, &opening, [&](bool plays) {
            playing = plays;
            opening.quit();
        });
        // Bounds the wait to five seconds, so a clip that never opens can't hang the gallery. The
        // flag then stays false and the picture is taken without any progress.
        QTimer::singleShot(5000, &opening, &QEventLoop::quit);
        rig.history->togglePlayback(1);
        opening.exec();
        if (playing) {
            rig.sound->pullPaced(int(0.4 * 3.0 * 48000));
            rig.timers.advance(ClipPlayer::tickInterval);
        }
        shot(rig, QStringLiteral("history-playing-40"));
        // Playback ends here, so the pictures below don't carry it along.
        rig.player->stop();

        // Right-to-left, mixed and emoji rows, one of them expanded.
        rig.history->toggle(2);
        shot(rig, QStringLiteral("history-rtl-emoji"));

        // The words are chosen to match no row, which gives the page for a search without results.
        if (auto* search = pageItem(rig, QStringLiteral("historySearch")))
            search->setProperty("text", QStringLiteral("quarterly budget of 1987"));
        shot(rig, QStringLiteral("history-search-no-results"));
    }
    {
        ShellRig rig(fixture::large);
        rig.appState->setSidebar(SidebarItem::history);
        shot(rig, QStringLiteral("history-large-top"));
        if (auto* list = pageItem(rig, QStringLiteral("historyList"))) {
            // Called by name because it is a method of the QML list with no C++ declaration here.
            // Half the row count is the middle row: of 1000 rows, index 500.
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, rig.history->rowCount() / 2),
                                      Q_ARG(int, 1 /* ListView.Center */));
        }
        shot(rig, QStringLiteral("history-large-halfway"));
    }
}

// One rig for all pictures: first every section while it is empty, then the same page with
// content. The lists are therefore filled only after the empty pictures are taken.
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
    // A language code that doesn't exist, for the page's answer to a language it doesn't know.
    // English is put back before the remaining pictures.
    rig.prefs->setLocaleID(QStringLiteral("zz_ZZ"));
    shot(rig, QStringLiteral("words-commands-unknown-language"));
    rig.prefs->setLocaleID(QStringLiteral("en_US"));

    rig.library->setDictionary(fixture::dictionary(7));
    rig.library->setSnippets(fixture::snippets(5));
    words.setSection(int(VocabularyModel::Section::dictionary));
    // Opens the editor on the third entry, found by its id, so the dictionary has to be filled
    // first.
    words.dictionary()->editMishearings(rig.library->dictionary().at(2).id.toString());
    // Both clean-up options are turned on before the sentence goes in, because it exercises them:
    // "um" is a filler and "comma" is spoken punctuation.
    rig.prefs->setRemoveFillers(true);
    rig.prefs->setSpokenPunctuation(true);
    words.tryIt()->setInput(QStringLiteral("um so hi cube netties comma here's my calendar link"));
    shot(rig, QStringLiteral("words-dictionary"));
    words.setSection(int(VocabularyModel::Section::snippets));
    shot(rig, QStringLiteral("words-snippets"));
}

// Asks `question` on the Ask page and waits (at most 5 s) until its turn is in with all its source chips,
// or, with `pending`, until the model holds it.
void askOnPage(ShellRig& rig, const QString& question, bool pending = false) {
    AskModel& ask = *rig.ask;
    // The number of turns so far is also the index the new turn will have, which is how it is
    // found in the list below.
    const int before = ask.turns()->rowCount();
    ask.setQuestion(question);
    ask.ask();
    QEventLoop waiting;
    QTimer poll;
    // A new row in the model isn't enough, since its source chips are laid out a little later.
    // itemAtIndex gives null for a turn the list hasn't created, for example one out of view;
    // there is then nothing to wait for and the turn counts as whole.
    const auto turnIsWhole = [&] {
        if (ask.turns()->rowCount() <= before)
            return false;
        QQuickWindow* window = rig.window->window();
        QQuickItem* list = window ? findItem(window->contentItem(), QStringLiteral("conversation")) : nullptr;
        QQuickItem* turn = nullptr;
        if (list)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, turn), Q_ARG(int, before));
        return !turn || turn->property("chipsReady").toBool();
    };
    QObject::connect(&poll, &QTimer::timeout, &waiting, [&] {
        // For a pending question the caller must have closed the language model's gate; the wait
        // is over once the question is held there. With an open gate this condition might never be
        // seen.
        if (pending ? rig.languageModel.gate.hasWaiters() : turnIsWhole())
            waiting.quit();
    });
    // Checks every 5 milliseconds. The nested event loop is what lets the answer and the page move
    // on; a plain blocking wait would stop both.
    poll.start(5);
    // Running out of time isn't reported: the function returns as usual and the next picture shows
    // whatever the page has reached.
    QTimer::singleShot(5000, &waiting, &QEventLoop::quit);
    waiting.exec();
}

void renderAsk() {
    {
        ShellRig rig(fixture::empty);
        rig.appState->setSidebar(SidebarItem::ask);
        shot(rig, QStringLiteral("ask-empty-library-intro"));
        askOnPage(rig, QStringLiteral("What did we decide?"));
        shot(rig, QStringLiteral("ask-empty-library-answer"));
    }
    {
        ShellRig rig(fixture::typical);
        rig.appState->setSidebar(SidebarItem::ask);
        shot(rig, QStringLiteral("ask-intro"));
        rig.languageModel.state = LanguageModel::Availability::notEnabled;
        rig.ask->pageShown();
        shot(rig, QStringLiteral("ask-intro-unavailable"));

        rig.languageModel.state = LanguageModel::Availability::available;
        rig.ask->pageShown();
        // Closed before the question is asked, so the answer can't arrive before the pending
        // picture is taken.
        rig.languageModel.gate.close();
        askOnPage(rig, QStringLiteral("When do we ship the release?"), true);
        shot(rig, QStringLiteral("ask-first-question-pending"));
        // Stays set until the reset below, so the next question meets it as well and its turn
        // shows the note about the model.
        rig.languageModel.failure = QStringLiteral("the local language model didn't answer in time");
        rig.languageModel.gate.open();
        rig.ask->pageShown();
        askOnPage(rig, QStringLiteral("When do we ship the release after testing?"));
        shot(rig, QStringLiteral("ask-turn-six-sources-note"));
        rig.languageModel.failure.reset();
        rig.languageModel.reply = QStringLiteral("You agreed to ship the release next week, after testing [1][3].");
        // Typed but not sent: the picture shows a filled field below the finished turn.
        rig.ask->setQuestion(QStringLiteral("Did Maya agree?"));
        shot(rig, QStringLiteral("ask-typing-after-turn"));
    }
    {
        ShellRig rig(fixture::empty);
        const QDateTime now = rig.clock.now();
        const QStringList texts{
            QStringLiteral("اتفقنا على إطلاق النسخة الجديدة يوم الجمعة بعد انتهاء الاختبارات النهائية مع الفريق."),
            QStringLiteral("הלקוח ביקש לדחות את ההשקה בשבוע, כדי שנספיק לבדוק את הגרסה החדשה לעומק."),
        };
        for (int i = 0; i < texts.size(); ++i) {
            Dictation d;
            d.id = QUuid::createUuid();
            // One day back for the first text and two for the second, so the sources have
            // different dates. Text and raw text are equal, which means there is no clean-up
            // change to show.
            d.date = now.addDays(-i - 1);
            d.text = d.rawText = texts[i];
            d.appName = QStringLiteral("Slack");
            rig.library->addDictation(d);
        }
        // The passage is repeated four times for a long answer. Each repetition cites the same
        // source, so the marks are spread through right-to-left text.
        rig.languageModel.reply = QString(QStringLiteral("اتفق الفريق على إطلاق النسخة الجديدة يوم الجمعة بعد "
                                                         "انتهاء الاختبارات النهائية، وطلب اللقاء متابعة كل "
                                                         "النتائج قبل الموعد [1]. "))
                                      .repeated(4);
        rig.appState->setSidebar(SidebarItem::ask);
        shot(rig, QStringLiteral("ask-rtl-intro"));
        askOnPage(rig, QStringLiteral("متى سنطلق النسخة الجديدة بعد الاختبارات النهائية مع الفريق؟ ") +
                           QStringLiteral("أريد أن أعرف الموعد الذي اتفقنا عليه في الاجتماع الأخير بالتفصيل، ومن سيتابع ") +
                           QStringLiteral("النتائج مع الفريق قبل الإطلاق، وما الذي بقي مفتوحاً من الاختبارات."));
        shot(rig, QStringLiteral("ask-rtl-long-exchange"));
    }
}

/// Every section of the main window at the desktop's larger text, with rows in each list.
void renderLargerText() {
    // As in the overview, the text size is set before each rig is built. The file names get their
    // number from the scale, so the two rounds don't overwrite each other.
    for (const double points : {16.5, 22.0}) {
        Theme::setDesktopFontPointsForTesting(points);
        const QString scale = QString::number(Theme::textScale(points));
        ShellRig rig(fixture::typical);
        addHistoryExamples(rig);
        // At the window's least width the inspector steps aside.
        rig.appState->setSidebar(SidebarItem::meetings);
        if (resizeWindow(rig, 1040, 800))
            shot(rig, QStringLiteral("text-%1x-meetings-1040").arg(scale));
        // Back to the wider window for the tour of all sections, whether or not the narrow picture
        // could be taken.
        resizeWindow(rig, 1240, 800);
        for (SidebarItem item : allSidebarItems) {
            rig.appState->setSidebar(item);
            shot(rig, QStringLiteral("text-%1x-").arg(scale) + rawValue(item));
        }
    }
    // Ends the override before the live pictures, whose first one needs the normal size.
    Theme::setDesktopFontPointsForTesting(0);
    {
        // Made larger while a meeting shows, and back.
        ShellRig rig(fixture::typical);
        rig.appState->setSidebar(SidebarItem::meetings);
        shot(rig, QStringLiteral("text-live-meetings-before"));
        Theme::setDesktopFontPointsForTesting(22);
        shot(rig, QStringLiteral("text-live-meetings-2x"));
        Theme::setDesktopFontPointsForTesting(0);
        shot(rig, QStringLiteral("text-live-meetings-after"));
    }
}

// Renders the full set once for the palette and theme name now in force; main calls it for light
// and again for dark. Nothing in it may leave process-wide state changed, such as the desktop font
// size, or the later parts and the second call would be drawn with it.
void renderAll() {
    renderWidgetGallery(save);
    renderOverview();
    renderHistory();
    renderWords();
    renderRecordings();
    renderAsk();
    renderInspector();
    renderRecordingPage();
    renderSettings(save);
    renderOnboarding(save);
    renderLargerText();
    {
        ShellRig rig(fixture::typical);
        for (SidebarItem item : allSidebarItems) {
            rig.appState->setSidebar(item);
            shot(rig, QStringLiteral("shell-") + rawValue(item));
        }
        rig.appState->setSidebar(SidebarItem::overview);
        rig.toast->show(QStringLiteral("Transcript copied"));
        shot(rig, QStringLiteral("shell-toast"));
        // Moves the manual timers by the time a toast stays up, so it doesn't cover the pictures
        // that follow. No real time passes.
        rig.timers.advance(Toast::holdTime);

        const QList<float> levels{0.1f, 0.2f, 0.5f, 0.9f, 0.7f, 0.3f, 0.1f, 0.05f, 0.4f, 0.8f, 1.0f, 0.6f,
                                  0.3f, 0.2f, 0.5f, 0.7f, 0.4f, 0.2f, 0.1f, 0.3f, 0.6f, 0.9f, 0.5f, 0.2f};
        rig.appState->setSidebar(SidebarItem::meetings);
        rig.startRecording(RecordingKind::meeting, levels, 3725);
        shot(rig, QStringLiteral("rail-live-meeting-selected"));
        // Removed after the meeting has started, so the sheet shows its parts with a live
        // recording and both permissions missing together.
        rig.setPermissions(false, false);
        sheet(rig, QStringLiteral("ShellParts.qml"), QStringLiteral("parts-meeting-both-missing"));
        rig.stopRecording();
        rig.appState->setSidebar(SidebarItem::overview);
        // A voice note needs the microphone.
        rig.setPermissions(true, true);
        // Only the first 10 levels, so the meter isn't full, and a clock just under a minute,
        // where rounding up instead of cutting off would show.
        rig.startRecording(RecordingKind::note, levels.mid(0, 10), 59.9);
        // Accessibility is taken away only once the note is running; the microphone stays.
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

/// The overview as a 1280x800 screen at `scale` shows it: the window at the size the program gives it
/// there (its minimum bounded by the screen), in this process's own scale factor. At 1.5 also every
/// section ("SECTION-150-…") and the settings window ("settings-150-…").
void renderScaled(const QString& scale) {
    // Runs only in a copy of the program started by main with a scale factor, once for each theme.
    // The scale given here must be the one this process runs with, since it serves only to work
    // out the screen's size and the file name.
    ShellRig rig(fixture::typical);
    addHistoryExamples(rig);
    rig.window->create();
    QQuickWindow& window = *rig.window->window();
    // The screen's 1280 by 800 pixels in the window's own units: 1024 by 640 at 1.25, and 853 by
    // 533 at 1.5 with the fractions cut off.
    const QRect screen(0, 0, int(1280 / scale.toDouble()), int(800 / scale.toDouble()));
    // The minimum has to come down first: a window can't be resized below its minimum, and the
    // next line reads the new value to fit the size.
    window.setMinimumSize(fittedMinimumSize(window.minimumSize(), screen, assumedWindowFrame));
    window.resize(fittedWindowSize(window.size(), window.minimumSize(), screen, assumedWindowFrame));
    shot(rig, QStringLiteral("overview-scale-") + scale);
    if (scale != u"1.5")
        return;
    for (SidebarItem item : allSidebarItems) {
        rig.appState->setSidebar(item);
        shot(rig, rawValue(item) + QStringLiteral("-150-page"));
    }
    // A ready meeting: its details over the page, and without them.
    rig.appState->setSidebar(SidebarItem::meetings);
    // Takes the first meeting that is ready and has a transcript, since only such a one has
    // details worth showing. If there is none, the selection stays as it was.
    for (const Recording& r : rig.library->recordings()) {
        if (r.kind == RecordingKind::meeting && r.status == Recording::Status::ready && !r.segments.isEmpty()) {
            rig.appState->setSelectedRecording(r.id);
            break;
        }
    }
    shot(rig, QStringLiteral("meetings-150-details-hidden"));
    rig.recordings->page(RecordingKind::meeting).setShowInspector(true);
    shot(rig, QStringLiteral("meetings-150-details"));
    rig.appState->setSidebar(SidebarItem::history);
    rig.history->toggle(0);
    shot(rig, QStringLiteral("history-150-expanded"));
    // The settings window gets the room that is left on the small screen after the window frame is
    // taken off.
    renderSettingsInRoom(save, screen.marginsRemoved(assumedWindowFrame).size(), QStringLiteral("150"));
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads these variables when the application object is made, so they must be set before it.
    // Values already in the environment are kept, which allows a run on a real display; the one
    // that turns off motion is always set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    qputenv("TALVO_NO_MOTION", "1");
    QGuiApplication app(argc, argv);
    // Counted only after the application object exists, because QGuiApplication takes the options
    // it knows, such as -platform with its value, out of argc and argv. What remains is the
    // program name and the folder.
    if (argc != 2) {
        std::fprintf(stderr, "usage: talvo-gallery OUTDIR\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    // Makes missing parent folders too, and succeeds when the folder is already there.
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "talvo-gallery: cannot create %s\n", argv[1]);
        return 1;
    }
    // A scale factor is the process's own: each scaled picture comes from a copy of this program run
    // with it, which renders only that picture (TALVO_GALLERY_SCALE names it).
    const QString scaledPass = qEnvironmentVariable("TALVO_GALLERY_SCALE");
    if (!scaledPass.isEmpty()) {
        for (const auto& [name, window, text] : {std::tuple{"light", QColor(0xEC, 0xEC, 0xEC), QColor(Qt::black)},
                                                 std::tuple{"dark", QColor(0x32, 0x32, 0x32), QColor(Qt::white)}}) {
            themeName = QString::fromLatin1(name);
            QGuiApplication::setPalette(paletteWithWindow(window, text));
            renderScaled(scaledPass);
        }
        // The exit code is how the parent run learns of a failed picture.
        return failed == 0 ? 0 : 1;
    }
    for (const QString& scale : {u"1.25"_qs, u"1.5"_qs}) {
        QProcess pass;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt takes this factor at start-up, so it can't be changed within the running process. The
        // second variable sends the copy into the branch above, which returns before this loop;
        // without it every copy would start copies of its own.
        env.insert(u"QT_SCALE_FACTOR"_qs, scale);
        env.insert(u"TALVO_GALLERY_SCALE"_qs, scale);
        pass.setProcessEnvironment(env);
        // The paths and messages the copy prints come out as if this process had printed them.
        pass.setProcessChannelMode(QProcess::ForwardedChannels);
        pass.start(QCoreApplication::applicationFilePath(), {outDir});
        // Waits up to two minutes for each copy. A copy that couldn't start or ran out of time
        // fails the first test, one with a failed picture the second; either adds one failure, and
        // the remaining pictures are still rendered.
        if (!pass.waitForFinished(120000) || pass.exitCode() != 0) {
            std::fprintf(stderr, "talvo-gallery: the pictures at scale %s failed\n", qPrintable(scale));
            ++failed;
        } else {
            written += 2;
        }
    }
    // From here on the pictures are made in this process at its own scale, first the whole set in
    // light, then in dark. Rigs are built inside renderAll, so each window is made under the
    // palette set just before.
    themeName = QStringLiteral("light");
    QGuiApplication::setPalette(paletteWithWindow(QColor(0xEC, 0xEC, 0xEC), Qt::black));
    renderAll();
    themeName = QStringLiteral("dark");
    QGuiApplication::setPalette(paletteWithWindow(QColor(0x32, 0x32, 0x32), Qt::white));
    renderAll();
    // The desktop's portal asks for dark while the palette stays light: the portal decides.
    themeName = QStringLiteral("portal-dark");
    QGuiApplication::setPalette(paletteWithWindow(QColor(0xEC, 0xEC, 0xEC), Qt::black));
    // Set before the rig is built, and cleared again after the picture so that it doesn't outlast
    // this case. The palette is the same one as in the light pass, so a dark picture can come only
    // from this preference.
    Theme::setDesktopPreference(true);
    {
        ShellRig rig(fixture::typical);
        shot(rig, QStringLiteral("overview"));
    }
    Theme::setDesktopPreference(std::nullopt);
    std::fprintf(stderr, "talvo-gallery: %d pictures written, %d failed\n", written, failed);
    return failed == 0 ? 0 : 1;
}
