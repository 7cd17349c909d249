/*
 * Checks the window state object: which section is shown, which recording or dictation is picked,
 * and how it asks for windows to appear. The tests open a library through a fixture, build
 * AppState on a reference to it, call setters or selectRecording, then compare getters with signal
 * counts. The library must hold a recording before selectRecording can find its kind and choose
 * the section. Local order matters: the state is declared last, so it is destroyed before the
 * library and the window host it uses.
 */
#include "model/LibraryFixture.h"
#include "fakes/FakeWindowHost.h"
#include "model/AppState.h"

#include <QSignalSpy>
#include <QTest>

using namespace talvo;

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads the columns with QFETCH.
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
        // The titles follow the order of allSidebarItems, so this one comparison catches a
        // renamed, missing, extra or reordered section.
        for (SidebarItem item : allSidebarItems)
            titles << title(item);
        QCOMPARE(titles, (QStringList{u"Overview"_qs, u"History"_qs, u"Meetings"_qs, u"Voice Notes"_qs,
                                      u"Files"_qs, u"Ask Talvo"_qs, u"Dictionary & Snippets"_qs}));
    }

    void sectionNamesAndSymbols_data() {
        QTest::addColumn<SidebarItem>("item");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbolName");
        QTest::newRow("overview") << SidebarItem::overview << u"overview"_qs << u"Overview"_qs << u"house.fill"_qs;
        QTest::newRow("history") << SidebarItem::history << u"history"_qs << u"History"_qs << u"clock.fill"_qs;
        QTest::newRow("meetings") << SidebarItem::meetings << u"meetings"_qs << u"Meetings"_qs
                                  << u"person.2.fill"_qs;
        // The short rail label may differ from the full title: this section is "Notes" here and
        // "Voice Notes" in sectionTitles. The ask and vocabulary rows differ in the same way.
        QTest::newRow("notes") << SidebarItem::notes << u"notes"_qs << u"Notes"_qs << u"mic.fill"_qs;
        QTest::newRow("files") << SidebarItem::files << u"files"_qs << u"Files"_qs << u"waveform"_qs;
        QTest::newRow("ask") << SidebarItem::ask << u"ask"_qs << u"Ask"_qs << u"sparkles"_qs;
        QTest::newRow("vocabulary") << SidebarItem::vocabulary << u"vocabulary"_qs << u"Words"_qs
                                    << u"character.book.closed.fill"_qs;
    }
    void sectionNamesAndSymbols() {
        QFETCH(SidebarItem, item);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(QString, symbolName);
        QCOMPARE(rawValue(item), raw);
        // The round trip must end at the same item, so a raw name changed in one direction alone
        // fails here.
        QCOMPARE(sidebarItemFromRaw(raw), std::optional<SidebarItem>(item));
        QCOMPARE(railLabel(item), label);
        QCOMPARE(symbol(item), symbolName);
    }

    void rawValuesAreExact_data() {
        QTest::addColumn<QString>("raw");
        // Near misses: another case, a leading space, nothing at all, and a title in place of the
        // raw name "notes". None is trimmed, folded or mapped to a default section.
        QTest::newRow("capitalised") << u"Overview"_qs;
        QTest::newRow("padded") << u" notes"_qs;
        QTest::newRow("empty") << QString();
        QTest::newRow("title instead of name") << u"Voice Notes"_qs;
    }
    void rawValuesAreExact() {
        QFETCH(QString, raw);
        QVERIFY(!sidebarItemFromRaw(raw));
    }

    void settersNotifyOnlyOnAChange() {
        LibraryFixture fx;
        const auto library = fx.open();
        AppState state(*library);
        QSignalSpy sidebar(&state, &AppState::sidebarChanged);
        QSignalSpy onboarding(&state, &AppState::showOnboardingChanged);
        // Both values equal the starting state, so neither call may emit.
        state.setSidebar(SidebarItem::overview);
        state.setShowOnboarding(false);
        QCOMPARE(sidebar.count(), 0);
        QCOMPARE(onboarding.count(), 0);
        state.setSidebar(SidebarItem::ask);
        // The repeat is the point: the first call moves from overview to ask and emits, the second
        // finds ask already set. Two calls therefore give a count of 1.
        state.setSidebar(SidebarItem::ask);
        state.setShowOnboarding(true);
        state.setShowOnboarding(true);
        QCOMPARE(sidebar.count(), 1);
        QCOMPARE(onboarding.count(), 1);
    }

    void identifiersCompareAsValues() {
        LibraryFixture fx;
        const auto library = fx.open();
        AppState state(*library);
        QSignalSpy selected(&state, &AppState::selectedRecordingChanged);
        QSignalSpy focused(&state, &AppState::focusedDictationChanged);
        const QUuid id = QUuid::createUuid();
        // A null identifier means nothing is selected, which is already the case in a new state,
        // so setting it is no change.
        state.setSelectedRecording(QUuid());
        state.setFocusedDictation(QUuid());
        QCOMPARE(selected.count() + focused.count(), 0);
        state.setSelectedRecording(id);
        state.setFocusedDictation(id);
        // An equal identifier made from the same bytes changes nothing.
        state.setSelectedRecording(QUuid::fromRfc4122(id.toRfc4122()));
        state.setFocusedDictation(QUuid::fromRfc4122(id.toRfc4122()));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(focused.count(), 1);
        // Going from an identifier back to null is a real change, hence the second notification.
        state.setFocusedDictation(QUuid());
        QCOMPARE(focused.count(), 2);
        QVERIFY(state.focusedDictation().isNull());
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
        // The kind is set before the upsert because selectRecording is given an id alone and has
        // to learn the kind from the library.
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
        // The same recording again, with its section already shown, notifies nobody.
        QSignalSpy sidebar(&state, &AppState::sidebarChanged);
        // The spies are created after the first selection, so they count from zero and see just
        // the calls below.
        QSignalSpy selected(&state, &AppState::selectedRecordingChanged);
        state.selectRecording(recording.id);
        QCOMPARE(sidebar.count() + selected.count(), 0);
        // Another of the same kind changes only the selection.
        Recording other = LibraryFixture::recording(u"s"_qs, fx.clock.now());
        other.kind = kind;
        library->upsertRecording(other);
        state.selectRecording(other.id);
        QCOMPARE(sidebar.count(), 0);
        QCOMPARE(selected.count(), 1);
    }

    void anUnknownRecordingChangesNothing() {
        LibraryFixture fx;
        const auto library = fx.open();
        const Recording known = LibraryFixture::recording(u"r"_qs, fx.clock.now());
        library->upsertRecording(known);
        AppState state(*library);
        state.selectRecording(known.id);
        // Moves away from the section the selection opened. A wrong switch caused by the unknown
        // id would then show as a change from history.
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
        // With no host set, both calls have to return quietly. The host set next starts with no
        // shows, so nothing asked for earlier is replayed to it.
        state.reopen();
        FakeWindowHost host;
        state.setWindowHost(&host);
        state.reopen();
        QCOMPARE(host.shows, 1);
        // With the window visible (it may be minimised or covered), reopening presents it again.
        state.reopen();
        QCOMPARE(host.shows, 2);
        // The counter goes 1, 2, 3: two reopen calls with a host and one direct request each
        // present the window, whether or not it was shown before.
        state.showMainWindow();
        QCOMPARE(host.shows, 3);
    }

    void openSettingsAsksEveryTime() {
        LibraryFixture fx;
        const auto library = fx.open();
        AppState state(*library);
        QSignalSpy requested(&state, &AppState::settingsRequested);
        state.openSettings();
        state.openSettings();
        // Unlike the fields, a request is never "unchanged": the window may have been closed between.
        QCOMPARE(requested.count(), 2);
        // Settings are a separate request and leave the main window's section as it was.
        QCOMPARE(state.sidebar(), SidebarItem::overview);
    }
};

// Runs the tests with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
