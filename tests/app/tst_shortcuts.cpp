// The menu commands' keys, typed on the test X server's keyboard into the real main window: each reaches
// its command while the window is active, and Ctrl+W closes the window.

#include "app/MenuCommands.h"
#include "app/ShellActions.h"
#include "app/ShellFixture.h"
#include "fakes/Slowdown.h"
#include "model/AppState.h"
#include "platform/linux/XTestKeyboard.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/ShellWindow.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTest>

using namespace talvo;

namespace {

/// The shell's actions over fakes, on the rig's navigation state so a section key changes the window
/// itself; the window carries the menu commands.
struct Commands {
    // The rig's AppState takes the place of the fixture's own, so a navigation command changes the
    // very state the window shows and the test reads back. The menu is built on the actions, so it
    // comes second, and the window gets the commands last, once they exist.
    explicit Commands(ShellRig& rig) {
        ShellActions::Services s = fixture.services();
        s.appState = rig.appState.get();
        actions = std::make_unique<ShellActions>(s);
        menu = std::make_unique<MenuCommands>(*actions);
        rig.window->setCommands(menu->all());
    }
    // What the fakes recorded, in order; navigation leaves no entry here and shows in the sidebar
    // instead.
    QStringList effects() const { return fixture.effects(); }

    // Declared first so that it is destroyed last: the actions are built from services it hands
    // out, and the menu from the actions.
    ShellFixture fixture;
    std::unique_ptr<ShellActions> actions;
    std::unique_ptr<MenuCommands> menu;
};

/// Types "Ctrl+Shift+R" as a user would: modifiers down, the key, then all up in reverse.
void type(XTestKeyboard& keyboard, const QString& keys) {
    // Parts found here become X key names; anything else is just lowercased. "Ctrl+Shift+R" gives
    // Control_L, Shift_L, r: the R stays lowercase because Shift is pressed as a key of its own.
    static const QHash<QString, QByteArray> names{{u"Ctrl"_qs, "Control_L"}, {u"Shift"_qs, "Shift_L"},
                                                  {u"."_qs, "period"}};
    QList<QByteArray> held;
    // Plus is the separator, so a shortcut on the plus key itself can't be written this way.
    for (const QString& part : keys.split(u'+'))
        held << names.value(part, part.toLower().toLatin1());
    // Pressed in the order written, so the modifiers must come before the key in the string.
    for (const QByteArray& key : held)
        keyboard.key(key, true);
    // For Ctrl+Shift+R this releases r, Shift_L, Control_L. A key left down would stay down on the
    // X server and alter whatever is typed next.
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        keyboard.key(*it, false);
}

} // namespace

class TestShortcuts : public QObject {
    Q_OBJECT

private slots:
    void eachKeyReachesItsCommand_data() {
        QTest::addColumn<QString>("keys");
        // The section shown before the key is typed, while "section" is the one expected after it.
        // Rows that navigate start elsewhere, so an ignored key fails them; rows that record an
        // effect start and end on the same section, so a stray navigation fails them.
        QTest::addColumn<SidebarItem>("from");
        QTest::addColumn<SidebarItem>("section");
        QTest::addColumn<QStringList>("effects");
        const auto none = QStringList{};
        // Starts from files because overview, where the other navigation rows start, is the target
        // here and would match even if the key did nothing.
        QTest::newRow("Ctrl+1 overview") << u"Ctrl+1"_qs << SidebarItem::files << SidebarItem::overview << none;
        QTest::newRow("Ctrl+2 history") << u"Ctrl+2"_qs << SidebarItem::overview << SidebarItem::history << none;
        QTest::newRow("Ctrl+3 meetings") << u"Ctrl+3"_qs << SidebarItem::overview << SidebarItem::meetings << none;
        QTest::newRow("Ctrl+4 notes") << u"Ctrl+4"_qs << SidebarItem::overview << SidebarItem::notes << none;
        QTest::newRow("Ctrl+5 files") << u"Ctrl+5"_qs << SidebarItem::overview << SidebarItem::files << none;
        QTest::newRow("Ctrl+6 ask") << u"Ctrl+6"_qs << SidebarItem::overview << SidebarItem::ask << none;
        QTest::newRow("Ctrl+7 words") << u"Ctrl+7"_qs << SidebarItem::overview << SidebarItem::vocabulary << none;
        // A second key for the section Ctrl+6 also opens.
        QTest::newRow("Ctrl+J ask") << u"Ctrl+J"_qs << SidebarItem::overview << SidebarItem::ask << none;
        QTest::newRow("Ctrl+Shift+D dictation")
            << u"Ctrl+Shift+D"_qs << SidebarItem::overview << SidebarItem::overview << QStringList{u"dictate"_qs};
        QTest::newRow("Ctrl+Shift+R meeting") << u"Ctrl+Shift+R"_qs << SidebarItem::notes << SidebarItem::notes
                                              << QStringList{u"start meeting"_qs};
        QTest::newRow("Ctrl+Shift+N voice note") << u"Ctrl+Shift+N"_qs << SidebarItem::overview
                                                 << SidebarItem::overview << QStringList{u"start note"_qs};
        QTest::newRow("Ctrl+. stop")
            << u"Ctrl+."_qs << SidebarItem::overview << SidebarItem::overview << QStringList{u"stop"_qs};
        QTest::newRow("Ctrl+Shift+B bookmark")
            << u"Ctrl+Shift+B"_qs << SidebarItem::overview << SidebarItem::overview << QStringList{u"bookmark"_qs};
        QTest::newRow("Ctrl+Shift+L language") << u"Ctrl+Shift+L"_qs << SidebarItem::overview
                                               << SidebarItem::overview << QStringList{u"next language"_qs};
        QTest::newRow("Ctrl+O transcribe file") << u"Ctrl+O"_qs << SidebarItem::overview << SidebarItem::overview
                                                << QStringList{u"choose files"_qs};
        // The link in the effect is the text the test puts on the pasteboard before typing, so
        // this row shows that the command reads it from there.
        QTest::newRow("Ctrl+Shift+V clipboard link")
            << u"Ctrl+Shift+V"_qs << SidebarItem::overview << SidebarItem::overview
            << QStringList{u"import link [https://example.test/a.mp3]"_qs};
        QTest::newRow("Ctrl+Q quit")
            << u"Ctrl+Q"_qs << SidebarItem::history << SidebarItem::history << QStringList{u"quit"_qs};
    }
    void eachKeyReachesItsCommand() {
        QFETCH(QString, keys);
        QFETCH(SidebarItem, from);
        QFETCH(SidebarItem, section);
        QFETCH(QStringList, effects);
        ShellRig rig(fixture::empty);
        Commands commands(rig);
        // Filled for each row, though just the Ctrl+Shift+V row expects to see it in its effects.
        commands.fixture.pasteboard.copyFromElsewhere({{u"text/plain"_qs, QByteArray("https://example.test/a.mp3")}});
        // Set before the window is shown, so the starting section is in place from the first
        // frame.
        rig.appState->setSidebar(from);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        // The X server sends keys to the focused window, so anything typed before this one is
        // active would go elsewhere or be lost.
        QTRY_VERIFY(window.isActive());
        XTestKeyboard keyboard;
        QVERIFY(keyboard.isOpen());
        type(keyboard, keys);
        // Keys come back through the X server as events, so the result has to be waited for.
        // Navigation rows wait here. In effect rows the section already matches, and the wait
        // happens on the effects below.
        QTRY_COMPARE(rig.appState->sidebar(), section);
        QTRY_COMPARE(commands.effects(), effects);
        // The Ask section's title names the program already, so it stands alone.
        QCOMPARE(window.title(), section == SidebarItem::ask ? title(section) : title(section) + u" — Talvo"_qs);
    }

    void ctrlWClosesTheWindowAndReopeningBringsItBack() {
        ShellRig rig(fixture::empty);
        Commands commands(rig);
        rig.appState->showMainWindow();
        // The same window object is checked before and after closing: Ctrl+W hides it, and
        // reopening shows it again.
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        QTRY_VERIFY(window.isActive());
        XTestKeyboard keyboard;
        type(keyboard, u"Ctrl+W"_qs);
        QTRY_VERIFY(!window.isVisible());
        // Ctrl+Q would have left "quit" here, so an empty list tells closing the window from
        // quitting the program.
        QVERIFY(commands.effects().isEmpty());
        rig.appState->reopen();
        // Active is more than visible: the window must also get the keyboard focus back.
        QTRY_VERIFY(window.isActive());
    }
};

QTEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
