#include "model/LibraryFixture.h"
#include "fakes/FakeWindowHost.h"
#include "model/AppState.h"

#include <QSignalSpy>
#include <QTest>

using namespace talvo;

class TestAppState : public QObject {
    Q_OBJECT

private slots:
    void startsOnTheOverviewWithNothingSelected() {
        LibraryFixture fx;
        const auto library = fx.open();
        AppState state(*library);
        QCOMPARE(state.sidebar(), SidebarItem::overview);
        QVERIFY(state.selectedRecording().isNull());
        QVERIFY(!state.showOnboarding());
    }

    void sectionTitles() {
        QStringList titles;
        for (SidebarItem item : allSidebarItems)
            titles << title(item);
        QCOMPARE(titles, (QStringList{u"Overview"_qs, u"History"_qs, u"Meetings"_qs, u"Voice Notes"_qs,
                                      u"Files"_qs, u"Ask Talvo"_qs, u"Dictionary & Snippets"_qs}));
    }

    void settersNotifyOnlyOnAChange() {
        LibraryFixture fx;
        const auto library = fx.open();
        AppState state(*library);
        QSignalSpy sidebar(&state, &AppState::sidebarChanged);
        QSignalSpy onboarding(&state, &AppState::showOnboardingChanged);
        state.setSidebar(SidebarItem::overview);
        state.setShowOnboarding(false);
        QCOMPARE(sidebar.count(), 0);
        QCOMPARE(onboarding.count(), 0);
        state.setSidebar(SidebarItem::ask);
        state.setSidebar(SidebarItem::ask);
        state.setShowOnboarding(true);
        state.setShowOnboarding(true);
        QCOMPARE(sidebar.count(), 1);
        QCOMPARE(onboarding.count(), 1);
    }

    void selectRecordingSwitchesToTheListOfItsKind_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<SidebarItem>("section");
        QTest::newRow("meeting") << RecordingKind::meeting << SidebarItem::meetings;
        QTest::newRow("voice note") << RecordingKind::note << SidebarItem::notes;
        QTest::newRow("file") << RecordingKind::file << SidebarItem::files;
    }
    void selectRecordingSwitchesToTheListOfItsKind() {
        QFETCH(RecordingKind, kind);
        QFETCH(SidebarItem, section);
        LibraryFixture fx;
        const auto library = fx.open();
        Recording recording = LibraryFixture::recording(u"r"_qs, fx.clock.now());
        recording.kind = kind;
        library->upsertRecording(recording);
        FakeWindowHost host;
        AppState state(*library);
        state.setWindowHost(&host);
        state.selectRecording(recording.id);
        QCOMPARE(state.sidebar(), section);
        QCOMPARE(state.selectedRecording(), recording.id);
        // Selecting does not bring the window forward.
        QCOMPARE(host.shows, 0);
    }

    void anUnknownRecordingChangesNothing() {
        LibraryFixture fx;
        const auto library = fx.open();
        const Recording known = LibraryFixture::recording(u"r"_qs, fx.clock.now());
        library->upsertRecording(known);
        AppState state(*library);
        state.selectRecording(known.id);
        state.setSidebar(SidebarItem::history);
        QSignalSpy sidebar(&state, &AppState::sidebarChanged);
        QSignalSpy selected(&state, &AppState::selectedRecordingChanged);
        state.selectRecording(QUuid::createUuid());
        QCOMPARE(state.sidebar(), SidebarItem::history);
        QCOMPARE(state.selectedRecording(), known.id);
        QCOMPARE(sidebar.count() + selected.count(), 0);
    }

    void showMainWindowAndReopen() {
        LibraryFixture fx;
        const auto library = fx.open();
        AppState state(*library);
        // Before the main window exists there is nothing to show, and nothing breaks.
        state.showMainWindow();
        state.reopen();
        FakeWindowHost host;
        state.setWindowHost(&host);
        state.reopen();
        QCOMPARE(host.shows, 1);
        // With a window visible, reopening leaves it alone; asking for the main window still raises it.
        state.reopen();
        QCOMPARE(host.shows, 1);
        state.showMainWindow();
        QCOMPARE(host.shows, 2);
    }
};

QTEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
