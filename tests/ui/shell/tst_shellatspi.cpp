// The main window as a screen reader meets it: a separate process shows the shell over the typical
// library on the test X server, this test presses Tab and Shift+Tab through XTest, and reads each newly
// focused object's role and name from the accessibility registry, as an assistive technology does. It
// also closes the window and brings it back through the navigation state, watching the registry.
//
// Run with `--serve-window`, this program is that separate process: it shows the window and obeys the
// lines "close", "show", "ask" (the Ask page) and "answer" (a question asked there, answered with
// its sources) on its standard input.

// GLib headers use "signals" as a field name, which Qt defines as a keyword: include them first.
#include <atspi/atspi.h>

#include "model/AppState.h"
#include "ui/ask/AskModel.h"
#include "model/Library.h"
#include "platform/linux/AtspiObjects.h"
#include "ui/gallery/FixtureLibrary.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/ShellWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTest>

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace talvo;

namespace {

constexpr char serveFlag[] = "--serve-window";

// The line "section NAME" shows that section's page; the Words page over a few dictionary entries.
void showSection(ShellRig& rig, const char* line) {
    const auto item = sidebarItemFromRaw(QString::fromUtf8(line).trimmed());
    if (!item)
        return;
    if (*item == SidebarItem::vocabulary && rig.library->dictionary().isEmpty())
        rig.library->setDictionary(fixture::dictionary(7));
    rig.appState->setSidebar(*item);
}

int serveWindow(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // As in the application, closing the main window does not end the process.
    app.setQuitOnLastWindowClosed(false);
    ShellRig rig(fixture::typical);
    rig.appState->showMainWindow();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        if (std::strncmp(line, "close", 5) == 0)
            rig.window->window()->close();
        else if (std::strncmp(line, "show", 4) == 0)
            rig.appState->showMainWindow();
        else if (std::strncmp(line, "ask", 3) == 0)
            rig.appState->setSidebar(SidebarItem::ask);
        else if (std::strncmp(line, "answer", 6) == 0) {
            rig.languageModel.reply = QStringLiteral("You agreed to ship the release next week [1].");
            rig.ask->askSuggestion(QStringLiteral("When do we ship the release after testing?"));
        }
        else if (std::strncmp(line, "section ", 8) == 0)
            showSection(rig, line + 8);
    });
    return app.exec();
}

using atspi::hasState;
using atspi::applicationOf;
using atspi::Ref;
using atspi::takeString;

/// One object that took the focus, as the registry describes it.
struct Focused {
    QString path; // the object's path in its application: the same object has the same path
    QString role;
    QString name;
    QString description;
    AtspiRole roleId = ATSPI_ROLE_INVALID;
    bool selected = false;
};

/// Collects the focus changes that the registry reports for one process.
class FocusWatch {
public:
    FocusWatch() {
        m_listener = atspi_event_listener_new(&FocusWatch::onEvent, this, nullptr);
        atspi_event_listener_register(m_listener, "object:state-changed:focused", nullptr);
    }
    ~FocusWatch() {
        atspi_event_listener_deregister(m_listener, "object:state-changed:focused", nullptr);
        g_object_unref(m_listener);
    }
    void setPid(qint64 pid) { m_pid = pid; }
    QList<Focused> events;

private:
    static void onEvent(AtspiEvent* event, void* data) {
        auto* self = static_cast<FocusWatch*>(data);
        if (event->detail1 == 1 && event->source
            && atspi_accessible_get_process_id(event->source, nullptr) == guint(self->m_pid)) {
            Focused focused;
            focused.path = QString::fromUtf8(ATSPI_OBJECT(event->source)->path);
            focused.roleId = atspi_accessible_get_role(event->source, nullptr);
            focused.role = takeString(atspi_accessible_get_role_name(event->source, nullptr));
            focused.name = takeString(atspi_accessible_get_name(event->source, nullptr));
            focused.description = takeString(atspi_accessible_get_description(event->source, nullptr));
            focused.selected = hasState(event->source, ATSPI_STATE_SELECTED);
            self->events.append(focused);
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }
    AtspiEventListener* m_listener = nullptr;
    qint64 m_pid = -1;
};

/// The application's top-level window titled `title` that is showing, or null.
Ref shownWindow(AtspiAccessible* app, const QString& title) {
    // Asked afresh each time: the window comes and goes.
    atspi_accessible_clear_cache(app);
    const gint count = atspi_accessible_get_child_count(app, nullptr);
    for (gint i = 0; i < count; ++i) {
        Ref window(atspi_accessible_get_child_at_index(app, i, nullptr));
        if (window && takeString(atspi_accessible_get_name(window.get(), nullptr)) == title
            && hasState(window.get(), ATSPI_STATE_SHOWING))
            return window;
    }
    return nullptr;
}

/// The names of the objects of `role` under `object`, depth first.
void collectNames(AtspiAccessible* object, AtspiRole role, QStringList& names, int depth = 0) {
    if (depth > 40)
        return;
    const gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < count; ++i) {
        Ref child(atspi_accessible_get_child_at_index(object, i, nullptr));
        if (!child)
            continue;
        if (atspi_accessible_get_role(child.get(), nullptr) == role)
            names << takeString(atspi_accessible_get_name(child.get(), nullptr));
        collectNames(child.get(), role, names, depth + 1);
    }
}

QString windowTitle(SidebarItem item) {
    return item == SidebarItem::ask ? title(item) : title(item) + u" — Talvo"_qs;
}

} // namespace

class TestShellAtspi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the test environment's X server");
        QVERIFY2(atspi_init() >= 0, "no accessibility bus");
        atspi_set_timeout(2000, 10000);
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        int event = 0, error = 0, major = 0, minor = 0;
        QVERIFY(XTestQueryExtension(m_display, &event, &error, &major, &minor));
        // Registered before the window's process starts, so it announces focus changes from its start.
        m_focus = std::make_unique<FocusWatch>();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_window.setProcessEnvironment(env);
        m_window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_window.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(serveFlag)});
        QVERIFY(m_window.waitForStarted());
        m_focus->setPid(m_window.processId());
        QTRY_VERIFY_WITH_TIMEOUT((m_app = applicationOf(m_window.processId())), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(m_app.get(), QStringLiteral("Overview — Talvo")), 30000);
        // Keys go to the active window; the window manager activates a new one.
        QTRY_VERIFY_WITH_TIMEOUT(
            hasState(shownWindow(m_app.get(), QStringLiteral("Overview — Talvo")).get(), ATSPI_STATE_ACTIVE), 10000);
    }

    void cleanupTestCase() {
        if (m_window.state() != QProcess::NotRunning) {
            m_window.closeWriteChannel();
            if (!m_window.waitForFinished(5000))
                m_window.kill();
        }
        m_app.reset();
        m_focus.reset();
        if (m_display)
            XCloseDisplay(m_display);
    }

    void tabVisitsEveryControlWithANameAndComesBack() {
        QList<Focused> cycle = tabCycle();
        QVERIFY(!QTest::currentTestFailed());
        // Counted from the rail's first row, wherever the focus was.
        const auto first = std::find_if(cycle.cbegin(), cycle.cend(),
                                        [](const Focused& f) { return f.name == u"Overview"_qs; });
        QVERIFY(first != cycle.cend());
        std::rotate(cycle.begin(), cycle.begin() + (first - cycle.cbegin()), cycle.end());
        // Something a reader can announce as a control, not a bare container.
        verifyAnnounceable(cycle);
        QVERIFY(!QTest::currentTestFailed());
        const QStringList names = namesOf(cycle);
        // The rail comes first, in its order, then its settings link; the page's controls follow.
        QCOMPARE(names.mid(0, 8), (QStringList{u"Overview"_qs, u"Meetings"_qs, u"Notes"_qs, u"Files"_qs,
                                               u"History"_qs, u"Ask"_qs, u"Words"_qs, u"Settings"_qs}));
        // The rows are the tabs of the sections (Qt 6.4 announces a button's own role whatever the view
        // asks), the current one selected; the link is a button.
        for (int row = 0; row < 7; ++row) {
            QVERIFY2(cycle.at(row).role == u"page tab"_qs || cycle.at(row).role == u"push button"_qs,
                     qPrintable(cycle.at(row).role));
            QCOMPARE(cycle.at(row).selected, row == 0);
        }
        QCOMPARE(cycle.at(7).role, u"push button"_qs);
        QVERIFY2(cycle.size() > 12, qPrintable(names.join(u", ")));
    }

    void shiftTabGoesBackThroughTheSameControls() {
        const QList<Focused> forward = tabCycle();
        QVERIFY(!QTest::currentTestFailed());
        // From the first control Shift+Tab wraps to the last one, then walks the cycle backwards.
        for (int step = 1; step <= 3; ++step) {
            const Focused* reached = press(XK_Tab, true);
            QVERIFY(reached);
            QCOMPARE(reached->path, forward.at(forward.size() - step).path);
            QCOMPARE(reached->name, forward.at(forward.size() - step).name);
        }
    }

    void showMainWindowBringsTheClosedWindowBack() {
        QVERIFY(shownWindow(m_app.get(), QStringLiteral("Overview — Talvo")));
        m_window.write("close\n");
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(m_app.get(), QStringLiteral("Overview — Talvo")), 10000);
        m_window.write("show\n");
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(m_app.get(), QStringLiteral("Overview — Talvo")), 10000);
        // Back and active: the window manager gave it the keyboard, so Tab works in it again.
        QTRY_VERIFY_WITH_TIMEOUT(hasState(shownWindow(m_app.get(), QStringLiteral("Overview — Talvo")).get(),
                                          ATSPI_STATE_ACTIVE),
                                 10000);
        const Focused* reached = press(XK_Tab, false);
        QVERIFY(reached);
        QVERIFY(!reached->name.isEmpty());
    }

    // The History page as a reader meets it: the search and "Clear…" by their names, then the rows
    // one by one with the arrow keys, each with the dictation's text as its name and its details (time,
    // application, words) as its description.
    void historyPageAnnouncesItsRows() {
        const QList<Focused> cycle = pageCycle(SidebarItem::history);
        QVERIFY(!QTest::currentTestFailed());
        const QStringList names = namesOf(cycle);
        QVERIFY2(names.contains(u"Search dictations"_qs), qPrintable(names.join(u", ")));
        QVERIFY2(names.contains(u"Clear…"_qs), qPrintable(names.join(u", ")));

        // Tab reaches the list at its first row shown.
        const Focused* row = nullptr;
        for (qsizetype i = 0; i <= cycle.size() && !(row && row->roleId == ATSPI_ROLE_LIST_ITEM); ++i)
            row = press(XK_Tab, false);
        QVERIFY2(row && row->roleId == ATSPI_ROLE_LIST_ITEM, "Tab never reached a row");
        const Focused first = *row;
        QVERIFY(!first.name.trimmed().isEmpty());
        QVERIFY2(first.description.contains(u" words"_qs), qPrintable(first.description));
        const Focused* next = press(XK_Down, false);
        QVERIFY(next);
        QCOMPARE(next->roleId, ATSPI_ROLE_LIST_ITEM);
        QVERIFY(next->path != first.path);
        QVERIFY2(next->description.contains(u" words"_qs), qPrintable(next->description));
        const Focused* back = press(XK_Up, false);
        QVERIFY(back);
        QCOMPARE(back->name, first.name);
        QVERIFY(showSection(SidebarItem::overview));
    }

    // The Words page: the try-it field and the dictionary's fields by name, the three sections as page
    // tabs announced as Left and Right pick them, the selected one selected, and the dictionary's
    // entries as list items named by their written form.
    void wordsPageAnnouncesSectionsAndEntries() {
        const QList<Focused> cycle = pageCycle(SidebarItem::vocabulary);
        QVERIFY(!QTest::currentTestFailed());
        const QStringList names = namesOf(cycle);
        QVERIFY2(names.contains(u"Try it"_qs), qPrintable(names.join(u", ")));
        QVERIFY2(names.contains(u"Dictionary"_qs), qPrintable(names.join(u", ")));
        // A row's buttons say which word they act on: a reader reaches them, not the row.
        QStringList removes;
        for (const Focused& focused : cycle)
            if (focused.name == u"Remove"_qs)
                removes << focused.description;
        QVERIFY2(removes.contains(u"Kubernetes"_qs) && removes.contains(u"Caitlyn"_qs),
                 qPrintable(removes.join(u", ")));
        const auto tab = std::find_if(cycle.cbegin(), cycle.cend(),
                                      [](const Focused& f) { return f.name == u"Dictionary"_qs; });
        QCOMPARE(tab->roleId, ATSPI_ROLE_PAGE_TAB);
        QVERIFY(tab->selected);

        QStringList entries;
        collectNames(shownWindow(m_app.get(), windowTitle(SidebarItem::vocabulary)).get(), ATSPI_ROLE_LIST_ITEM,
                     entries);
        QVERIFY2(entries.contains(u"Kubernetes"_qs) && entries.contains(u"שלום עליכם"_qs),
                 qPrintable(entries.join(u", ")));
        QVERIFY2(entries.contains(u"<b>Acme</b>"_qs), "markup is a written form's plain text");

        const Focused* reached = nullptr;
        for (qsizetype i = 0; i <= cycle.size() && !(reached && reached->path == tab->path); ++i)
            reached = press(XK_Tab, false);
        QVERIFY2(reached && reached->path == tab->path, "Tab never came back to the section switch");
        for (const auto& [key, name] : {std::pair{XK_Right, u"Snippets"_qs}, std::pair{XK_Right, u"Spoken Commands"_qs},
                                        std::pair{XK_Left, u"Snippets"_qs}}) {
            const Focused* picked = press(key, false);
            QVERIFY(picked);
            QCOMPARE(picked->name, name);
            QCOMPARE(picked->roleId, ATSPI_ROLE_PAGE_TAB);
            QVERIFY(picked->selected);
        }
        press(XK_Left, false);
        QVERIFY(showSection(SidebarItem::overview));
    }

    // What a screen reader must find on the Ask page by Tab: the question field, the suggestions while
    // the conversation is empty, and after an answer its numbered source chips and "Copy", each with the
    // name it announces.
    void askPageNamesItsControls_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("sourceChips");
        const QString field = u"Ask anything about your meetings, notes and dictations"_qs;
        QTest::newRow("introduction") << QByteArray("ask\n")
                                      << QStringList{u"What did we decide?"_qs, u"What are my open tasks?"_qs,
                                                     u"Summarize this week's meetings"_qs,
                                                     u"What did I say about pricing?"_qs, field}
                                      << 0;
        QTest::newRow("after an answer") << QByteArray("answer\n") << QStringList{u"Copy"_qs, field} << 1;
    }
    void askPageNamesItsControls() {
        QFETCH(QByteArray, command);
        QFETCH(QStringList, expected);
        QFETCH(int, sourceChips);
        m_window.write(command);
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(m_app.get(), windowTitle(SidebarItem::ask)), 10000);
        QList<Focused> cycle;
        QStringList names;
        // The answer comes from a worker and its chips just after it: Tab round the page until its
        // controls are there.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                cycle = tabCycle();
                names.clear();
                for (const Focused& focused : cycle)
                    names << focused.name;
                return std::all_of(expected.cbegin(), expected.cend(),
                                   [&](const QString& name) { return names.contains(name); })
                       && (sourceChips == 0
                           || (names.contains(u"Copy"_qs)
                               && std::any_of(names.cbegin(), names.cend(), [](const QString& name) {
                                      return name.startsWith(u"Source "_qs);
                                  })));
            }(),
            20000);
        QVERIFY(!QTest::currentTestFailed());
        // In the order given, each a control with its name.
        qsizetype at = -1;
        for (const QString& name : expected) {
            const qsizetype next = names.indexOf(name);
            QVERIFY2(next > at, qPrintable(name + u" out of order in: "_qs + names.join(u", "_qs)));
            at = next;
        }
        for (const Focused& focused : cycle)
            QVERIFY2(focused.roleId != ATSPI_ROLE_FILLER && focused.roleId != ATSPI_ROLE_PANEL
                         && !focused.name.trimmed().isEmpty(),
                     qPrintable(focused.name + u": "_qs + focused.role));
        // The chips read "Source N: TITLE, DATE", numbered from 1 in their order.
        QStringList chips;
        for (const QString& name : names)
            if (name.startsWith(u"Source "_qs))
                chips << name;
        QCOMPARE(chips.isEmpty(), sourceChips == 0);
        for (qsizetype i = 0; i < chips.size(); ++i)
            QVERIFY2(chips[i].startsWith(u"Source %1: "_qs.arg(i + 1)) && chips[i].contains(u", "_qs),
                     qPrintable(chips.join(u" | "_qs)));
    }

private:
    /// Shows a section's page in the window's process and waits until the window carries its title
    /// and is active.
    bool showSection(SidebarItem item) {
        m_window.write("section " + rawValue(item).toUtf8() + "\n");
        const QString title = windowTitle(item);
        return QTest::qWaitFor([&] { return bool(shownWindow(m_app.get(), title)); }, 10000)
               && QTest::qWaitFor([&] { return hasState(shownWindow(m_app.get(), title).get(), ATSPI_STATE_ACTIVE); },
                                  10000);
    }

    /// The Tab cycle of a section's page, each control checked to be announceable.
    QList<Focused> pageCycle(SidebarItem item) {
        if (!showSection(item)) {
            QTest::qFail("the section's page did not show", __FILE__, __LINE__);
            return {};
        }
        const QList<Focused> cycle = tabCycle();
        if (!QTest::currentTestFailed())
            verifyAnnounceable(cycle);
        return cycle;
    }

    static QStringList namesOf(const QList<Focused>& cycle) {
        QStringList names;
        for (const Focused& focused : cycle)
            names << focused.name;
        return names;
    }

    /// Every control a Tab cycle reached has a name and a role a reader can announce.
    static void verifyAnnounceable(const QList<Focused>& cycle) {
        for (const Focused& focused : cycle) {
            QVERIFY2(!focused.name.trimmed().isEmpty(), qPrintable(focused.role + u' ' + focused.path));
            QVERIFY2(focused.roleId != ATSPI_ROLE_INVALID && focused.roleId != ATSPI_ROLE_UNKNOWN
                         && focused.roleId != ATSPI_ROLE_FILLER && focused.roleId != ATSPI_ROLE_PANEL,
                     qPrintable(focused.name + u": "_qs + focused.role));
        }
    }

    /// Presses `key` (with Shift when `shift`) and waits for the next focus change the registry reports;
    /// null when none comes.
    const Focused* press(KeySym key, bool shift) {
        const qsizetype before = m_focus->events.size();
        const KeyCode shiftCode = XKeysymToKeycode(m_display, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(m_display, key);
        if (shift)
            XTestFakeKeyEvent(m_display, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(m_display, shiftCode, False, CurrentTime);
        XFlush(m_display);
        if (!QTest::qWaitFor([&] { return m_focus->events.size() > before; }, 10000))
            return nullptr;
        // A change may bring more than one report: take the latest once none has come for a moment.
        for (qsizetype seen = -1; seen != m_focus->events.size();) {
            seen = m_focus->events.size();
            QTest::qWait(100);
        }
        return &m_focus->events.constLast();
    }

    /// Tabs from wherever the focus is until the first control reached comes round again; the controls
    /// in between, starting with that first one, on which the focus ends.
    QList<Focused> tabCycle() {
        QList<Focused> cycle;
        for (int i = 0; i < 120; ++i) {
            const Focused* reached = press(XK_Tab, false);
            if (!reached) {
                qWarning() << "no focus change after" << cycle.size() << "controls";
                QTest::qFail("Tab reached nothing", __FILE__, __LINE__);
                return {};
            }
            if (!cycle.isEmpty() && reached->path == cycle.first().path)
                return cycle;
            const bool seen = std::any_of(cycle.cbegin(), cycle.cend(),
                                          [&](const Focused& f) { return f.path == reached->path; });
            if (seen) {
                QTest::qFail(qPrintable(u"Tab came back to "_qs + reached->name + u" before the start"_qs),
                             __FILE__, __LINE__);
                return {};
            }
            cycle.append(*reached);
        }
        QTest::qFail("Tab never came back to the start", __FILE__, __LINE__);
        return {};
    }

    Display* m_display = nullptr;
    std::unique_ptr<FocusWatch> m_focus;
    QProcess m_window;
    Ref m_app;
};

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], serveFlag) == 0)
            return serveWindow(argc, argv);
    QCoreApplication app(argc, argv);
    TestShellAtspi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellatspi.moc"
