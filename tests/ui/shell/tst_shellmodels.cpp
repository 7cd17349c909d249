/*
 * Checks the models behind the main window: the rail, the section titles, the recording bar, the
 * permission banner, media drops and the fitting of window sizes. Tests that need the whole shell
 * build a ShellRig of their own, act on its library, navigation state, recorder or permission
 * probe, and read the result back from a model, so no state passes from one test to the next. The
 * others call a static or free function, or put a MediaDrop on a FakeRecorder. Where signal counts
 * matter, a QSignalSpy is attached after the setup, so that it counts only what the test itself
 * causes.
 */
#include "model/AppState.h"
#include "model/Library.h"
#include "recordings/Recorder.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/MediaDrop.h"
#include "ui/shell/PermissionBannerModel.h"
#include "ui/shell/RailModel.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"
#include "ui/shell/StatusBarModel.h"

#include "model/Permissions.h"
#include "fakes/FakeRecorder.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

namespace {

// Walks the rows until the section name matches, so callers need not know row numbers. A name
// without a row gives an invalid QVariant, which reads as an empty string or false, the same as a
// row with no badge or no live dot.
QVariant rowData(const RailModel& rail, const QString& section, int role) {
    for (int row = 0; row < rail.rowCount(); ++row) {
        const QModelIndex index = rail.index(row);
        if (rail.data(index, RailModel::SectionRole).toString() == section)
            return rail.data(index, role);
    }
    return {};
}

// The fresh id keeps two recordings of the same kind and date apart: upserting both must count as
// two, as countsFollowTheLibrary expects of its notes. The status stays at its default unless the
// caller sets it.
Recording recordingOf(RecordingKind kind, const QDateTime& date) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = QStringLiteral("r");
    r.date = date;
    return r;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and its
// namesake then runs once for each row, reading the columns by name through QFETCH, so column
// names and variable names must agree.
class TestShellModels : public QObject {
    Q_OBJECT

private slots:
    // ---- rail ----------------------------------------------------------------------------------------

    void badgeTexts_data() {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QString>("text");
        // The casts are needed because a value must have exactly its column's type; a plain 0 is
        // an int and Qt Test rejects it.
        QTest::newRow("none at 0") << qsizetype(0) << QString();
        QTest::newRow("one") << qsizetype(1) << u"1"_qs;
        QTest::newRow("999") << qsizetype(999) << u"999"_qs;
        // The short form starts at 1000, and 999 is still written out. One decimal stays even when
        // it is zero, so 15000 gives 15.0k and not 15k.
        QTest::newRow("1000") << qsizetype(1000) << u"1.0k"_qs;
        QTest::newRow("1234") << qsizetype(1234) << u"1.2k"_qs;
        QTest::newRow("15000") << qsizetype(15000) << u"15.0k"_qs;
    }
    void badgeTexts() {
        QFETCH(qsizetype, count);
        QFETCH(QString, text);
        QCOMPARE(RailModel::badgeText(count), text);
    }

    void rowsInDisplayOrderWithTheirGroups() {
        ShellRig rig(fixture::empty);
        const RailModel& rail = *rig.shell->rail();
        QStringList sections, groupStarts;
        for (int row = 0; row < rail.rowCount(); ++row) {
            const QModelIndex index = rail.index(row);
            sections << rail.data(index, RailModel::SectionRole).toString();
            // Only rows flagged as first in their group add a name, so a group split in two would
            // be listed twice and a lost flag would leave its name out.
            if (rail.data(index, RailModel::FirstInGroupRole).toBool())
                groupStarts << rail.data(index, RailModel::GroupRole).toString();
        }
        QCOMPARE(sections, (QStringList{u"overview"_qs, u"meetings"_qs, u"notes"_qs, u"files"_qs, u"history"_qs,
                                        u"ask"_qs, u"vocabulary"_qs}));
        QCOMPARE(groupStarts, (QStringList{u"Capture"_qs, u"Library"_qs}));
        // The rail's label is a text of its own: the same section is titled "Dictionary &
        // Snippets" in titleFollowsTheSection.
        QCOMPARE(rowData(rail, u"vocabulary"_qs, RailModel::LabelRole).toString(), u"Words"_qs);
    }

    void countsFollowTheLibrary() {
        ShellRig rig(fixture::empty);
        const RailModel& rail = *rig.shell->rail();
        for (const QString& section : {u"overview"_qs, u"history"_qs, u"meetings"_qs, u"ask"_qs, u"vocabulary"_qs})
            QCOMPARE(rowData(rail, section, RailModel::BadgeRole).toString(), QString());
        QSignalSpy changed(&rail, &RailModel::dataChanged);
        Recording failed = recordingOf(RecordingKind::file, rig.clock.now());
        failed.status = Recording::Status::failed;
        rig.library->upsertRecording(failed);
        rig.library->upsertRecording(recordingOf(RecordingKind::note, rig.clock.now()));
        rig.library->upsertRecording(recordingOf(RecordingKind::note, rig.clock.now()));
        // Every status counts; each change touches only the rows whose count moved.
        QCOMPARE(rowData(rail, u"files"_qs, RailModel::BadgeRole).toString(), u"1"_qs);
        QCOMPARE(rowData(rail, u"notes"_qs, RailModel::BadgeRole).toString(), u"2"_qs);
        QCOMPARE(rowData(rail, u"meetings"_qs, RailModel::BadgeRole).toString(), QString());
        // Three upserts give three signals, one for files and two for notes. Signalling further
        // rows one by one, such as meetings with its unchanged count, would raise the number.
        QCOMPARE(changed.count(), 3);
    }

    void largeLibraryCounts() {
        // The first number shows under history, where 1234 becomes 1.2k. The 1.0k expected for
        // both meetings and files fits about a third of the 3000 each.
        ShellRig rig(FixtureSize{1234, 3000});
        const RailModel& rail = *rig.shell->rail();
        QCOMPARE(rowData(rail, u"history"_qs, RailModel::BadgeRole).toString(), u"1.2k"_qs);
        QCOMPARE(rowData(rail, u"meetings"_qs, RailModel::BadgeRole).toString(), u"1.0k"_qs);
        QCOMPARE(rowData(rail, u"files"_qs, RailModel::BadgeRole).toString(), u"1.0k"_qs);
    }

    void liveDotOnlyOnTheRunningKind_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<QString>("liveRow");
        QTest::newRow("meeting") << RecordingKind::meeting << u"meetings"_qs;
        QTest::newRow("voice note") << RecordingKind::note << u"notes"_qs;
    }
    void liveDotOnlyOnTheRunningKind() {
        QFETCH(RecordingKind, kind);
        QFETCH(QString, liveRow);
        // The typical library already holds files, which the badge check further down depends on;
        // with the empty one that badge would be blank.
        ShellRig rig(fixture::typical);
        const RailModel& rail = *rig.shell->rail();
        rig.startRecording(kind, {}, 1);
        QVERIFY(rig.recorder->isRecording());
        // Comparing with section == liveRow checks both sides in one loop: the running kind must
        // have the dot and the other three must not.
        for (const QString& section : {u"meetings"_qs, u"notes"_qs, u"files"_qs, u"history"_qs})
            QCOMPARE(rowData(rail, section, RailModel::LiveRole).toBool(), section == liveRow);
        // The other kinds keep their counts.
        QVERIFY(!rowData(rail, u"files"_qs, RailModel::BadgeRole).toString().isEmpty());
        rig.stopRecording();
        QVERIFY(!rowData(rail, liveRow, RailModel::LiveRole).toBool());
    }

    void selectingARowGoesThroughTheNavigationState() {
        ShellRig rig(fixture::empty);
        RailModel& rail = *rig.shell->rail();
        QSignalSpy sidebar(rig.appState.get(), &AppState::sidebarChanged);
        QSignalSpy changed(&rail, &RailModel::dataChanged);
        rail.select(0); // the current section: nothing changes
        QCOMPARE(sidebar.count(), 0);
        QCOMPARE(changed.count(), 0);
        // Row 4 is history in display order: overview 0, meetings 1, notes 2, files 3, history 4.
        rail.select(4);
        QCOMPARE(rig.appState->sidebar(), SidebarItem::history);
        QVERIFY(rowData(rail, u"history"_qs, RailModel::SelectedRole).toBool());
        QVERIFY(!rowData(rail, u"overview"_qs, RailModel::SelectedRole).toBool());
        QCOMPARE(changed.count(), 2); // the old and the new row
        // Rows past either end are ignored. The sidebar count stays at the 1 that came from
        // selecting row 4.
        rail.select(99);
        rail.select(-1);
        QCOMPARE(sidebar.count(), 1);
    }

    // ---- shell ---------------------------------------------------------------------------------------

    void titleFollowsTheSection() {
        ShellRig rig(fixture::empty);
        ShellModel& shell = *rig.shell;
        QSignalSpy changed(&shell, &ShellModel::sectionChanged);
        QStringList titles;
        // The titles come in the order of allSidebarItems, which differs from the rail's: history
        // is second here but fifth on the rail. A row number is therefore no index into this list.
        for (SidebarItem item : allSidebarItems) {
            rig.appState->setSidebar(item);
            titles << shell.title();
        }
        QCOMPARE(titles, (QStringList{u"Overview"_qs, u"History"_qs, u"Meetings"_qs, u"Voice Notes"_qs,
                                      u"Files"_qs, u"Ask Talvo"_qs, u"Dictionary & Snippets"_qs}));
        // The loop ended on vocabulary, so this is a real change of section, and it must reach the
        // navigation state as well as the shell.
        shell.setSection(u"notes"_qs);
        QCOMPARE(rig.appState->sidebar(), SidebarItem::notes);
        const int before = int(changed.count());
        // Section names match by exact case, so "Notes" is unknown and ignored, while "notes" is
        // already current. Neither may signal a change.
        shell.setSection(u"Notes"_qs);
        shell.setSection(u"notes"_qs);
        QCOMPARE(changed.count(), before);
        shell.openSettings();
        QCOMPARE(rig.settingsOpened, 1);
    }

    void windowTitleNamesTheProgramOnce_data() {
        QTest::addColumn<SidebarItem>("section");
        QTest::addColumn<QString>("title");
        QTest::newRow("overview") << SidebarItem::overview << u"Overview — Talvo"_qs;
        QTest::newRow("notes") << SidebarItem::notes << u"Voice Notes — Talvo"_qs;
        QTest::newRow("vocabulary") << SidebarItem::vocabulary << u"Dictionary & Snippets — Talvo"_qs;
        // The section's own title names the program already.
        QTest::newRow("ask") << SidebarItem::ask << u"Ask Talvo"_qs;
    }
    void windowTitleNamesTheProgramOnce() {
        QFETCH(SidebarItem, section);
        QFETCH(QString, title);
        ShellRig rig(fixture::empty);
        rig.appState->setSidebar(section);
        QCOMPARE(rig.shell->windowTitle(), title);
    }

    // ---- status bar ------------------------------------------------------------------------------------

    void newestLevels_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shown");
        QTest::newRow("24 give the newest 18") << 24 << 18;
        QTest::newRow("18 all") << 18 << 18;
        QTest::newRow("10 all") << 10 << 10;
        QTest::newRow("none") << 0 << 0;
    }
    void newestLevels() {
        QFETCH(int, count);
        QFETCH(int, shown);
        QList<float> all;
        // Each level equals its index, so a list taken from the wrong end or shifted by one cannot
        // compare equal.
        for (int i = 0; i < count; ++i)
            all << float(i);
        const QList<float> newest = StatusBarModel::newestLevels(all);
        // The newest levels are at the end: of 24 the first 6 go and 6 to 23 remain. With 18 or
        // fewer the offset is 0 and the whole list is expected.
        QCOMPARE(newest, all.mid(count - shown));
    }

    void statusBarFollowsTheRecorder_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("time");
        // 3725 seconds are 3600 + 120 + 5, hence 1:02:05 with minutes padded to two digits. The
        // 59.9 of the next row is cut down to 0:59, not rounded up to 1:00, and without a full
        // hour the hour part is left out.
        QTest::newRow("meeting") << RecordingKind::meeting << 3725.0 << u"Recording meeting"_qs << u"1:02:05"_qs;
        QTest::newRow("voice note") << RecordingKind::note << 59.9 << u"Recording voice note"_qs << u"0:59"_qs;
    }
    void statusBarFollowsTheRecorder() {
        QFETCH(RecordingKind, kind);
        QFETCH(double, seconds);
        QFETCH(QString, title);
        QFETCH(QString, time);
        ShellRig rig(fixture::empty);
        StatusBarModel& bar = *rig.shell->statusBar();
        QVERIFY(!bar.visible());
        QSignalSpy visible(&bar, &StatusBarModel::visibleChanged);
        QSignalSpy levels(&bar, &StatusBarModel::levelsChanged);
        QList<float> values;
        // Twenty different levels, two more than the bar keeps, so that dropping the oldest two
        // can be seen.
        for (int i = 1; i <= 20; ++i)
            values << float(i) / 20.0f;
        rig.startRecording(kind, values, seconds);
        QVERIFY(bar.visible());
        QCOMPARE(bar.title(), title);
        QCOMPARE(bar.levels(), values.mid(2)); // the newest 18 of the recorder's
        // One signal for each level that arrived, even though only 18 are kept.
        QCOMPARE(levels.count(), 20);
        QCOMPARE(bar.elapsedText(), time);

        bar.bookmark();
        // Without a toast value_or gives an empty string, so the comparison fails cleanly instead
        // of reading an empty optional.
        QCOMPARE(rig.recorder->toast().value_or(QString()).startsWith(u"Marked"_qs), true);
        // Two quick stops: one stop; the bar goes with the first.
        bar.stop();
        bar.stop();
        // Stopping may finish only after events have run, so this waits instead of checking once.
        // The library is read afterwards, when the recording has been stored.
        QTRY_VERIFY(!bar.visible());
        // At least one change for showing and one for hiding; further ones are tolerated.
        QVERIFY(visible.count() >= 2);
        const auto recordings = rig.library->recordings();
        QCOMPARE(recordings.size(), 1);
        QCOMPARE(recordings[0].status, Recording::Status::transcribing);
        QCOMPARE(recordings[0].bookmarks.value_or(QList<double>()).size(), 1);
    }

    // ---- permission banner -------------------------------------------------------------------------------

    void bannerButtons_data() {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("microphoneButton");
        QTest::addColumn<bool>("accessibilityButton");
        // The banner is visible exactly when at least one of the two buttons is, and each button
        // stands for its own missing permission.
        QTest::newRow("both granted") << true << true << false << false << false;
        QTest::newRow("accessibility missing") << true << false << true << false << true;
        QTest::newRow("microphone missing") << false << true << true << true << false;
        QTest::newRow("both missing") << false << false << true << true << true;
    }
    void bannerButtons() {
        QFETCH(bool, microphone);
        QFETCH(bool, accessibility);
        QFETCH(bool, visible);
        QFETCH(bool, microphoneButton);
        QFETCH(bool, accessibilityButton);
        ShellRig rig(fixture::empty);
        // Speech and screen capture never show the banner.
        rig.probe.speech = PermissionProbe::Status::denied;
        rig.probe.screen = false;
        rig.setPermissions(microphone, accessibility);
        const PermissionBannerModel& banner = *rig.shell->banner();
        QCOMPARE(banner.visible(), visible);
        QCOMPARE(banner.showMicrophone(), microphoneButton);
        QCOMPARE(banner.showAccessibility(), accessibilityButton);
    }

    void allowAccessibility_data() {
        QTest::addColumn<bool>("trustedByNow");
        QTest::addColumn<bool>("settingsPage");
        QTest::newRow("still missing opens its settings") << false << true;
        QTest::newRow("granted meanwhile opens nothing") << true << true;
        QTest::newRow("no settings page: the banner says what to do") << false << false;
    }
    void allowAccessibility() {
        QFETCH(bool, trustedByNow);
        QFETCH(bool, settingsPage);
        ShellRig rig(fixture::empty);
        rig.setPermissions(true, false);
        PermissionBannerModel& banner = *rig.shell->banner();
        // Kept from before the click, to tell whether the click replaced the explanation.
        const QString why = banner.detail();
        QSignalSpy changed(&banner, &PermissionBannerModel::changed);
        rig.probe.accessibility = trustedByNow; // the poll has not run yet
        rig.probe.settingsPages = settingsPage;
        banner.allowAccessibility();
        // The settings page opens in one case only: the permission is still missing and there is a
        // page to open. A grant found at the click, or a system without such pages, leaves the
        // list empty.
        QCOMPARE(rig.probe.opened, trustedByNow || !settingsPage
                                       ? QStringList{}
                                       : QStringList{Permissions::privacyPaneBase + u"Privacy_Accessibility"_qs});
        QCOMPARE(banner.showAccessibility(), !trustedByNow);
        // A grant changes the buttons and a missing settings page changes the text, so either
        // signals once. Opening the page alters nothing on the banner, hence 0.
        QCOMPARE(changed.count(), trustedByNow || !settingsPage ? 1 : 0);
        if (!settingsPage)
            QVERIFY2(banner.detail() != why && banner.detail().contains(u"X11"_qs), qPrintable(banner.detail()));
        else
            QCOMPARE(banner.detail(), why);
    }

    void allowMicrophoneAsksAfterTheClickReturns() {
        ShellRig rig(fixture::empty);
        rig.probe.microphone = PermissionProbe::Status::notDetermined;
        // Brings the undecided state from the probe into the permissions before the click, without
        // waiting for the poll.
        rig.permissions->refreshPermissions();
        PermissionBannerModel& banner = *rig.shell->banner();
        banner.allowMicrophone();
        // The prompt must not come from inside the click handler. The count is still 0 when the
        // call returns, and reaches 1 once the event loop has run.
        QCOMPARE(rig.probe.microphonePrompts, 0);
        QTRY_COMPARE(rig.probe.microphonePrompts, 1);
        QVERIFY(!banner.showMicrophone());
    }

    // ---- media drops ---------------------------------------------------------------------------------------

    void mediaDrops_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("imported");
        // The test creates none of these files, so they are judged by name alone. A check that the
        // file exists would break the import rows.
        const auto file = [](const char* name) { return QUrl::fromLocalFile(QStringLiteral("/tmp/") + QLatin1String(name)); };
        QTest::newRow("capitals with a text file") << QList<QUrl>{file("A.MP3"), file("b.txt")} << true
                                                   << QStringList{u"/tmp/A.MP3"_qs};
        QTest::newRow("three files, three imports")
            << QList<QUrl>{file("a.wav"), file("b.mkv"), file("c.Opus")} << true
            << QStringList{u"/tmp/a.wav"_qs, u"/tmp/b.mkv"_qs, u"/tmp/c.Opus"_qs};
        // Accepting and importing are separate decisions: a local file is enough for the drop to
        // be accepted, but only media extensions, in upper or lower case, lead to an import.
        QTest::newRow("no extension") << QList<QUrl>{file("README")} << true << QStringList{};
        QTest::newRow("a web link is no file") << QList<QUrl>{QUrl(u"https://example.com/a.mp3"_qs)} << false
                                               << QStringList{};
        QTest::newRow("nothing") << QList<QUrl>{} << false << QStringList{};
    }
    void mediaDrops() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, accepted);
        QFETCH(QStringList, imported);
        FakeRecorder recorder;
        MediaDrop drop(recorder);
        QCOMPARE(drop.handleMediaDrop(urls), accepted);
        // The imports start after the drop has been answered.
        QVERIFY(recorder.importedFiles.empty());
        // Delivers the queued imports; without it the list would still be empty and the rows with
        // media files would fail.
        QCoreApplication::processEvents();
        QStringList paths;
        for (const QList<QUrl>& call : recorder.importedFiles) {
            // Each file gets an import call of its own: three files must give three calls with one
            // URL each, not one call with three.
            QCOMPARE(call.size(), 1);
            paths << call[0].toLocalFile();
        }
        QCOMPARE(paths, imported);
    }

    void aFolderWithAMediaNameIsIgnored() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"album.flac"_qs));
        FakeRecorder recorder;
        MediaDrop drop(recorder);
        // The drop is accepted since it is a local URL, but the folder must not be imported
        // despite its extension. Events are run before the check, or an import still in the queue
        // would go unnoticed.
        QVERIFY(drop.handleMediaDrop({QUrl::fromLocalFile(dir.filePath(u"album.flac"_qs))}));
        QCoreApplication::processEvents();
        QVERIFY(recorder.importedFiles.empty());
    }

    // ---- window ----------------------------------------------------------------------------------------

    void firstWindowSize_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("size");
        // QMargins takes left, top, right, bottom, so this frame costs 2 in width and 23 in
        // height.
        const QMargins titleBar(1, 22, 1, 1);
        QTest::newRow("fits: the designed size")
            << QRect(0, 0, 1920, 1080) << titleBar << QSize(1240, 800);
        QTest::newRow("exactly fits with its frame")
            << QRect(0, 0, 1242, 823) << titleBar << QSize(1240, 800);
        // The height is 800 - 23 = 777. The width has 1278 to offer, more than the designed 1240,
        // so it stays. Each side is fitted by itself.
        QTest::newRow("1280x800: shorter by the title bar")
            << QRect(0, 0, 1280, 800) << titleBar << QSize(1240, 777);
        QTest::newRow("a panel takes height, the area does not start at 0")
            << QRect(0, 32, 1280, 768) << titleBar << QSize(1240, 745);
        QTest::newRow("narrow and short: both shrink")
            << QRect(0, 0, 1100, 700) << QMargins(8, 40, 8, 8) << QSize(1084, 652);
        // 800 - 2 = 798 and 600 - 23 = 577 are both under the minimum of 1040x620; the room on the
        // screen wins over the minimum.
        QTest::newRow("smaller than the minimum: all the room, no more")
            << QRect(0, 0, 800, 600) << titleBar << QSize(798, 577);
        QTest::newRow("1280x800 at scale 1.5") << QRect(0, 0, 853, 533) << QMargins(8, 40, 8, 8) << QSize(837, 485);
        QTest::newRow("no frame") << QRect(0, 0, 1280, 720) << QMargins() << QSize(1240, 720);
    }
    void firstWindowSize() {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, size);
        // The arguments are the designed size, the minimum, the screen's free area and the frame.
        // The result is the content's size without the frame, which is why the frame comes off the
        // area first.
        QCOMPARE(fittedWindowSize(QSize(1240, 800), QSize(1040, 620), available, frame), size);
    }

    // A 1280x800 screen at each scale factor, in logical pixels, with a title bar and thin borders.
    void minimumSizeNeverExceedsTheScreen_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("scale 1") << QRect(0, 0, 1280, 800) << QSize(1040, 620);
        // The frame used by this test costs 16 in width and 48 in height: 1024 - 16 = 1008 and 640
        // - 48 = 592, both below 1040x620, so the minimum shrinks. At scale 1 there is room for
        // 1264x752 and it stays as designed.
        QTest::newRow("scale 1.25") << QRect(0, 0, 1024, 640) << QSize(1008, 592);
        QTest::newRow("scale 1.5") << QRect(0, 0, 853, 533) << QSize(837, 485);
        QTest::newRow("scale 2") << QRect(0, 0, 640, 400) << QSize(624, 352);
        // Only the area's size counts, not where it starts: 509 - 48 = 461.
        QTest::newRow("a panel on top at scale 1.5") << QRect(0, 24, 853, 509) << QSize(837, 461);
    }
    void minimumSizeNeverExceedsTheScreen() {
        QFETCH(QRect, available);
        QFETCH(QSize, minimum);
        QCOMPARE(fittedMinimumSize(QSize(1040, 620), available, QMargins(8, 40, 8, 8)), minimum);
    }
};

int main(int argc, char** argv) {
    // Must happen before QGuiApplication is constructed, as that is when Qt picks its platform
    // plugin. Offscreen lets the tests run without a display, and a platform already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestShellModels test;
    // The result is the number of failed tests, so the process exits with 0 only when none failed.
    // The arguments are passed on so that single tests can be chosen on the command line.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellmodels.moc"
