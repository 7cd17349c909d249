// The tray as a desktop's panel sees it: the test owns the StatusNotifierWatcher on the session bus, so
// the tray registers its item there; the item's properties and its menu (com.canonical.dbusmenu) are
// read over the bus, and rows are clicked with the menu's Event method.

#include "ui/tray/TrayRig.h"
#include "ui/tray/TrayGlyphs.h"


#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFontDatabase>
#include <QMenu>
#include <QThread>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <mutex>

using namespace talvo;
using Phase = DictationController::Phase;

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

} // namespace

// The panel's side of the tray protocol, as small as Qt needs: a host is there, and items register.
// It answers from a thread of its own: Qt asks it with blocking calls from the main thread.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    // Qt reads this property to decide whether a system tray is available, so it has to be true
    // before the tests start.
    bool hostRegistered() const { return true; }
    // Returns a copy taken under the lock, since the main thread polls the list directly while the
    // watcher's thread appends to it.
    QStringList items() const {
        std::lock_guard lock(m_mutex);
        return m_items;
    }
    int protocolVersion() const { return 0; }

public slots:
    // Runs on the watcher's thread when a tray registers. New names go to the end and none are
    // taken out, which is what lets rig() recognise a new item by the list's growth and take the
    // last entry.
    void RegisterStatusNotifierItem(const QString& service) {
        {
            // The inner block releases the lock before the signal goes out. A directly connected
            // slot that called items() would otherwise wait for a mutex its own thread holds.
            std::lock_guard lock(m_mutex);
            m_items.append(service);
        }
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable std::mutex m_mutex;
    QStringList m_items;
};

namespace {

using Setup = std::function<void(TrayRig&)>;

// ---- the bus ---------------------------------------------------------------------------------------

QDBusMessage await(const QDBusMessage& message) {
    // The tray answers on this thread, so the call must not block it.
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, 5000);
    // The wait is a second longer than the call's own 5000 ms limit, so a silent peer normally
    // ends as an error reply. If even that does not come, the default message returned is not a
    // ReplyMessage either, and callers handle both failures with one check.
    if (!QTest::qWaitFor([&] { return call.isFinished(); }, 6000))
        return {};
    return call.reply();
}

// One node of the menu tree as read from the bus. The root has id 0, which leaves 0 free to mean
// "not found" in idOf().
struct MenuItem {
    int id = 0;
    QVariantMap properties;
    QList<MenuItem> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    /// The label as a panel shows it: "__" is one underscore, another underscore marks the access key
    /// and is not shown.
    QString shown() const {
        // "snake__case" becomes "snake_case": the first underscore sees the second, and the
        // pre-increment adds that one and steps past it. "_File" becomes "File", and a single
        // underscore at the very end is dropped.
        const QString raw = label();
        QString text;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'_')
                text += raw[i];
            else if (i + 1 < raw.size() && raw[i + 1] == u'_')
                text += raw[++i];
        }
        return text;
    }
    // The menu protocol leaves out properties that have their default value, so a missing
    // "visible" or "enabled" has to count as true.
    bool visible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
    bool enabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
    bool separator() const { return properties.value(QStringLiteral("type")).toString() == "separator"; }
};

// Reads one (ia{sv}av) structure: id, properties, children. The argument is a stream, so the reads
// must follow the order of the signature, and each begin call needs its matching end call.
MenuItem readItem(const QDBusArgument& arg) {
    MenuItem item;
    arg.beginStructure();
    arg >> item.id;
    arg >> item.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        // Each child arrives wrapped in a variant that holds another structure of the same shape.
        // Unwrapping it and calling this function again walks the tree to its leaves.
        QDBusVariant child;
        arg >> child;
        item.children.append(readItem(child.variant().value<QDBusArgument>()));
    }
    arg.endArray();
    arg.endStructure();
    return item;
}

// Turns a shortcut property into text: the single chord ["Control", "Shift", "D"] becomes
// "Control+Shift+D". Further chords would follow after a space.
QString shortcutText(const QVariant& value) {
    // aas: one list of key names per chord.
    QStringList chords;
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QStringList keys;
        arg >> keys;
        chords.append(keys.join(u'+'));
    }
    arg.endArray();
    return chords.join(u' ');
}

// One line per row a panel shows: "~" before a disabled row, "---" for a separator, " >" after a
// submenu, "(•) " and "( ) " for radio items, the shortcut after a tab; a submenu's rows follow,
// indented.
void describe(const MenuItem& item, QStringList& lines, const QString& indent) {
    // Prints the children and not the item itself, so the root never shows up as a row. Skipping a
    // hidden child skips its submenu too.
    for (const MenuItem& child : item.children) {
        if (!child.visible())
            continue;
        if (child.separator()) {
            lines.append(indent + "---");
            continue;
        }
        QString line = indent;
        if (!child.enabled())
            line += u'~';
        // A missing toggle state reads as 0 and prints as an unchecked radio item.
        if (child.properties.value("toggle-type").toString() == "radio")
            line += child.properties.value("toggle-state").toInt() == 1 ? "(•) " : "( ) ";
        line += child.shown();
        if (child.properties.contains("shortcut"))
            line += u'\t' + shortcutText(child.properties.value("shortcut"));
        // The marker comes after the shortcut, so the expected text of the language row is
        // "Language", a tab, "Control+Shift+L" and then " >".
        if (child.properties.value("children-display").toString() == "submenu")
            line += " >";
        lines.append(line);
        if (!child.children.isEmpty())
            describe(child, lines, indent + "  ");
    }
}

} // namespace

// Lets a setup function travel in a QVariant, which is how the test tables store their columns.
// The macro has to stand at global scope, ahead of the first table that uses the type.
Q_DECLARE_METATYPE(Setup)

class TrayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StatusNotifierWatcher> m_watcher = std::make_unique<StatusNotifierWatcher>();
    QThread m_watcherThread;
    // Counts the item's NewIcon signals. iconFollowsRecorderAndDictation() connects the slot and
    // sets the count back to zero itself.
    int m_newIcons = 0;
    std::unique_ptr<TrayRig> m_rig;
    // The bus name of the current rig's tray item, set by rig(). The helpers below address their
    // calls to it, so a test has to call rig() before using them.
    QString m_item;

    // Creates the folder on each call, because saving an image does not create missing folders.
    QString shotPath(const QString& name) {
        const QString dir = QStringLiteral(TALVO_BINARY_DIR) + "/screenshots/tray";
        QDir().mkpath(dir);
        return dir + "/" + name + ".png";
    }

    // A fresh rig whose tray has registered with the watcher.
    TrayRig& rig() {
        // The old tray goes before the new one is built, so two trays never stand side by side.
        // The count is taken after that, and growth beyond it can then be put down to the new
        // tray.
        m_rig.reset();
        const qsizetype before = m_watcher->items().size();
        m_rig = std::make_unique<TrayRig>();
        m_rig->tray->show();
        // QVERIFY leaves a function with a plain return, which does not compile where a reference
        // must be returned. Without an item no later check could mean anything, so the run is
        // aborted instead.
        if (!QTest::qWaitFor([&] { return m_watcher->items().size() > before; }, 5000))
            qFatal("the tray did not register its item");
        m_item = m_watcher->items().last();
        return *m_rig;
    }

    // Reads a property afresh over the bus on each call. A failed call gives an invalid QVariant,
    // which the callers' conversions turn into an empty value, so the failure shows up in the
    // comparison that follows.
    QVariant itemProperty(const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(m_item, "/StatusNotifierItem",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << itemInterface << name;
        const QDBusMessage reply = await(get);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        // Properties.Get wraps its answer in a variant, hence the extra unwrapping step.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QString menuPath() { return itemProperty("Menu").value<QDBusObjectPath>().path(); }

    // Fetches the menu as it is now. Nothing is cached, so a polling check such as QTRY_COMPARE
    // sees changes as they arrive.
    MenuItem layout() {
        QDBusMessage get = QDBusMessage::createMethodCall(m_item, menuPath(), menuInterface, "GetLayout");
        // Parent 0 is the root, depth -1 asks for the whole tree, and the empty name list asks for
        // the properties without a filter.
        get << 0 << -1 << QStringList();
        const QDBusMessage reply = await(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return {};
        // The reply holds the layout's revision first and the root item second.
        return readItem(reply.arguments().at(1).value<QDBusArgument>());
    }

    QStringList menuLines() {
        QStringList lines;
        describe(layout(), lines, QString());
        return lines;
    }

    // The id of the visible row whose label is `label`, searched through submenus too.
    int idOf(const QString& label) {
        // A std::function rather than a plain lambda, because the search calls itself. It goes
        // depth first and compares the label as shown, without the marks describe() adds: the
        // radio row is found as "French (France)", not "(•) French (France)".
        std::function<int(const MenuItem&)> find = [&](const MenuItem& item) {
            for (const MenuItem& child : item.children) {
                if (child.visible() && child.shown() == label)
                    return child.id;
                // A zero from a submenu means the label is not there, and the search goes on with
                // the next sibling.
                if (const int id = find(child))
                    return id;
            }
            return 0;
        };
        return find(layout());
    }

    // Looks the row up by its current label and sends the event a panel would send. False means
    // that the row is missing or the call failed. True means only that the call was answered, so
    // the tests go on to check the row's effect for themselves.
    bool click(const QString& label) {
        const int id = idOf(label);
        if (id == 0)
            return false;
        QDBusMessage event = QDBusMessage::createMethodCall(m_item, menuPath(), menuInterface, "Event");
        // The method takes an id, an event name, a variant and a timestamp. The data has to be a
        // QDBusVariant: a bare number would be sent as an integer and no longer match the
        // signature.
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
              << uint(0);
        return await(event).type() == QDBusMessage::ReplyMessage;
    }

    // The title comes after the array of pictures in the stream, so the pictures have to be read
    // through and discarded to reach it.
    QString toolTipTitle() {
        // (sa(iiay)ss): icon name, icon pictures, title, text.
        const QDBusArgument arg = itemProperty("ToolTip").value<QDBusArgument>();
        QString iconName, title, text;
        arg.beginStructure();
        arg >> iconName;
        arg.beginArray();
        while (!arg.atEnd()) {
            int w, h;
            QByteArray bytes;
            arg.beginStructure();
            arg >> w >> h >> bytes;
            arg.endStructure();
        }
        arg.endArray();
        arg >> title >> text;
        arg.endStructure();
        return title;
    }

    // The item's largest picture, as the panel gets it.
    QImage iconPicture() {
        // Walks through the sizes offered and keeps the widest. With no usable picture the result
        // is a null image, which the caller checks for.
        const QDBusArgument arg = itemProperty("IconPixmap").value<QDBusArgument>();
        QImage best;
        arg.beginArray();
        while (!arg.atEnd()) {
            int w = 0, h = 0;
            QByteArray bytes;
            arg.beginStructure();
            arg >> w >> h >> bytes;
            arg.endStructure();
            // Skips pictures no wider than the best so far, and those whose data does not fit
            // their size. At four bytes per pixel a 22 by 22 picture has to hold 1936 bytes, and
            // the loop below relies on that to stay inside the array.
            if (w <= best.width() || bytes.size() != w * h * 4)
                continue;
            // ARGB32 in network byte order.
            QImage image(w, h, QImage::Format_ARGB32);
            // The bytes of a pixel come as alpha, red, green, blue whatever the machine's own byte
            // order. Taking them one by one keeps the conversion independent of it, and qRgba
            // wants alpha last.
            const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x, p += 4)
                    image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            best = image;
        }
        arg.endArray();
        return best;
    }

public slots:
    // Stands under public slots on purpose: Qt Test runs private slots as test functions, and this
    // one has to be a slot for the SLOT() connection.
    void countNewIcon() { ++m_newIcons; }

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the test environment's session bus");
        // A connection of its own under the name "watcher", apart from the shared session bus
        // connection used for the test's calls. cleanupTestCase() closes it by the same name.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "watcher");
        // The watcher must be there before the first tray icon asks whether a panel hosts items.
        QVERIFY(bus.registerObject("/StatusNotifierWatcher", m_watcher.get(),
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                       QDBusConnection::ExportAllSignals));
        // The name is claimed after the object is registered, so a peer that sees the name appear
        // also finds the object behind it.
        QVERIFY(bus.registerService(watcherService));
        // Works because the watcher has no parent; Qt refuses to move an object that has one.
        m_watcher->moveToThread(&m_watcherThread);
        m_watcherThread.start();
        // Needs the watcher's thread running, since the answer comes from there while this thread
        // waits for it.
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY2(QFontDatabase::families().contains(symbolFontFamily()), "the symbol font is not installed");
    }

    // Qt Test calls this after each test function and each data row, passed or failed, so no tray
    // outlives its row.
    void cleanup() { m_rig.reset(); }

    // Takes things down in the reverse order of their setup: the tray first, while the watcher can
    // still answer it, then the connection, then the watcher and its thread.
    void cleanupTestCase() {
        m_rig.reset();
        QDBusConnection::disconnectFromBus("watcher");
        // Deleted in its own thread, as it ends.
        m_watcher.release()->deleteLater();
        // Ownership was released above, so the unique_ptr does not delete the watcher a second
        // time. The wait matters because destroying a QThread that still runs ends the program.
        m_watcherThread.quit();
        m_watcherThread.wait();
    }

    // Each row pairs a change to a fresh rig with the complete menu expected afterwards. Whole
    // lists are compared, so an extra, missing or misplaced row fails as well as a wrong label.
    void menuFollowsState_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("expected");
        // The status row is there for reading and is disabled, hence the "~" in front.
        const QString ready = "~Talvo is ready — Hold Menu to dictate · 0 words today";
        const QStringList actions = {"Hands-free Dictation\tControl+Shift+D", "Record Meeting", "New Voice Note",
                                     "Transcribe File…"};
        const QStringList bottom = {"---", "Open Talvo", "Settings…", "Quit"};

        QTest::newRow("ready, nothing dictated") << Setup([](TrayRig&) {}) << (QStringList{ready, "---"} + actions + bottom);
        QTest::newRow("microphone missing")
            << Setup([](TrayRig& r) { r.grant(false, true); })
            << (QStringList{ready, "Finish Setup…", "---"} + actions + bottom);
        QTest::newRow("accessibility missing")
            << Setup([](TrayRig& r) { r.grant(true, false); })
            << (QStringList{ready, "Finish Setup…", "---"} + actions + bottom);
        QTest::newRow("right Super key")
            << Setup([](TrayRig& r) { r.prefs.setTrigger(TriggerKey::rightCommand); })
            << (QStringList{"~Talvo is ready — Hold Right Super to dictate · 0 words today", "---"} + actions +
                bottom);
        QTest::newRow("recording while listening")
            << Setup([](TrayRig& r) {
                   // A recording and a dictation run side by side: the recording takes the status
                   // row, while the dictation row still offers to stop listening. One "Stop
                   // Recording" row replaces the two that start a recording.
                   r.dictation.setPhase(Phase::listening(true));
                   // Set before setRecording(), whose signals make the tray read the time; 65
                   // seconds show as 1:05.
                   r.recorder.seconds = 65;
                   r.recorder.setRecording(RecordingKind::meeting);
               })
            << (QStringList{"~Recording meeting — 1:05", "---", "Stop Dictation\tControl+Shift+D", "Stop Recording",
                            "Transcribe File…"} +
                bottom);
        QTest::newRow("voice note")
            << Setup([](TrayRig& r) { r.recorder.setRecording(RecordingKind::note); })
            << (QStringList{"~Recording note — 0:00", "---", "Hands-free Dictation\tControl+Shift+D",
                            "Stop Recording", "Transcribe File…"} +
                bottom);
        QTest::newRow("held listening")
            << Setup([](TrayRig& r) { r.dictation.setPhase(Phase::listening(false)); })
            << (QStringList{"~Listening…", "---", "Stop Dictation\tControl+Shift+D", "Record Meeting",
                            "New Voice Note", "Transcribe File…"} +
                bottom);
        // Text under review, like processing below, does not count as listening, so the menu is
        // the same as when ready.
        QTest::newRow("review") << Setup([](TrayRig& r) { r.dictation.setPhase(Phase::review("text")); })
                                << (QStringList{ready, "---"} + actions + bottom);
        QTest::newRow("processing") << Setup([](TrayRig& r) { r.dictation.setPhase(Phase::processing()); })
                                    << (QStringList{ready, "---"} + actions + bottom);
        // The rig's settings start with "en_US" as the current language. One language leaves
        // nothing to choose, so no submenu appears.
        QTest::newRow("only the current language among favourites")
            << Setup([](TrayRig& r) { r.prefs.setFavoriteLanguages({"en_US"}); })
            << (QStringList{ready, "---"} + actions + bottom);
        // The current language joins the favourites as a third option, after them, and is the
        // checked one.
        QTest::newRow("two favourites without the current one")
            << Setup([](TrayRig& r) { r.prefs.setFavoriteLanguages({"de_DE", "fr_FR"}); })
            << (QStringList{ready, "---"} + actions +
                QStringList{"---", "Language\tControl+Shift+L >", "  ( ) German (Germany)", "  ( ) French (France)",
                            "  (•) English (United States)"} +
                bottom);
        QTest::newRow("a favourite without a name shows its identifier")
            << Setup([](TrayRig& r) { r.prefs.setFavoriteLanguages({"qq_ZZ"}); })
            << (QStringList{ready, "---"} + actions +
                QStringList{"---", "Language\tControl+Shift+L >", "  ( ) qq_ZZ", "  (•) English (United States)"} +
                bottom);
        // The three from yesterday count neither for the words nor, with five newer ones, for the
        // list. Today's five have four words each, which makes the 20. They share one date, and
        // the one added last comes first.
        QTest::newRow("eight dictations, five newest listed, words of today only")
            << Setup([](TrayRig& r) {
                   r.addDictations(3, r.clock.now().addDays(-1));
                   r.addDictations(5, r.clock.now());
               })
            << (QStringList{"~Talvo is ready — Hold Menu to dictate · 20 words today", "---"} + actions +
                QStringList{"---", "~Recent — click to copy", "Dictation number 5 here", "Dictation number 4 here",
                            "Dictation number 3 here", "Dictation number 2 here", "Dictation number 1 here"} +
                bottom);
    }

    void menuFollowsState() {
        QFETCH(Setup, setup);
        QFETCH(QStringList, expected);
        TrayRig& r = rig();
        // Runs after the tray has registered, so the rows test that an existing menu follows
        // changes, not just that a new one is built correctly.
        setup(r);
        // Polls, because the change may take a moment to reach the menu that the bus serves.
        QTRY_COMPARE(menuLines(), expected);
    }

    // Granting the missing permission has to take the row out of a menu that is on screen without
    // closing it.
    void finishSetupLeavesWhileOpen() {
        TrayRig& r = rig();
        r.grant(true, false);
        QMenu* menu = r.tray->menu().menu();
        r.tray->menu().popup(QPoint(100, 100));
        QTRY_VERIFY(menu->isVisible());
        QTRY_VERIFY(menuLines().contains("Finish Setup…"));
        r.grant(true, true);
        QTRY_VERIFY(!menuLines().contains("Finish Setup…"));
        QVERIFY(menu->isVisible());
        menu->hide();
    }

    void clickOnTheIconOpensTheMenu() {
        // A panel that shows no menu of its own on a plain click asks the item to activate.
        TrayRig& r = rig();
        // The text holds both characters with a special meaning: the ampersand marks an access key
        // for Qt, the underscore marks one on the bus.
        r.library.addDictation(TrayRig::record("Salt & snake_case", r.clock.now()));
        QAction* recent = nullptr;
        for (QAction* action : r.tray->menu().menu()->actions())
            if (action->text().contains("snake"))
                recent = action;
        QVERIFY(recent);
        // While closed, the action carries the bus form, with the underscore doubled as well as
        // the ampersand.
        QCOMPARE(recent->text(), QString("Salt && snake__case"));
        QDBusMessage activate = QDBusMessage::createMethodCall(m_item, "/StatusNotifierItem", itemInterface, "Activate");
        // Activate takes the screen position of the click as two integers, x and y.
        activate << 50 << 50;
        QCOMPARE(await(activate).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(r.tray->menu().menu()->isVisible());
        // Drawn by Qt itself now: its own form, back to the bus form once it closes.
        QCOMPARE(recent->text(), QString("Salt && snake_case"));
        r.tray->menu().menu()->hide();
        // Compared without waiting, so the change back has to happen within the hide itself.
        QCOMPARE(recent->text(), QString("Salt && snake__case"));
        // Read over the bus, the doubled characters come out single again, so the panel shows the
        // text as it was dictated.
        QVERIFY(menuLines().contains("Salt & snake_case"));
    }

    void shortcutWhileTheMenuIsOpenTogglesOnce() {
        // The main menu's command owns the key everywhere in the application; the hint in the tray's
        // menu must not take it away from it, nor run the toggle twice.
        TrayRig& r = rig();
        // An action's shortcut works only through a widget the action belongs to, so the window
        // stands in for the main window and has to be on screen.
        QWidget window;
        QAction command("Start or Stop Hands-free Dictation");
        command.setShortcut(QKeySequence("Ctrl+Shift+D"));
        command.setShortcutContext(Qt::ApplicationShortcut);
        window.addAction(&command);
        connect(&command, &QAction::triggered, &r.dictation, &DictationController::toggleHandsFree);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QMenu* menu = r.tray->menu().menu();
        r.tray->menu().popup(QPoint(100, 100));
        QTRY_VERIFY(menu->isVisible());
        // Drops what the session logged so far, so the comparison below sees the key press alone.
        r.session.log.clear();
        QTest::keyClick(menu, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        // The whole log is compared. A second toggle would find the dictation listening and add
        // "end", and the phase checked next would no longer be listening.
        QTRY_COMPARE(r.session.log, QStringList{"begin(hands-free)"});
        QCOMPARE(r.dictation.phase(), Phase::listening(true));
        menu->hide();
    }

    void finishSetupOpensOnboarding() {
        TrayRig& r = rig();
        r.grant(false, false);
        QVERIFY(click("Finish Setup…"));
        QTRY_VERIFY(r.app.showOnboarding());
        // Exactly one request to show the window: onboarding opens in it, and the click must not
        // ask twice.
        QCOMPARE(r.host.shows, 1);
    }

    // Covers each starting phase with the row's label, what the session is asked to do and the
    // phase after the click. Idle and message start, both kinds of listening stop, review and
    // processing stay as they are.
    void dictationRowFollowsTheToggleRule_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("sessionLog");
        QTest::addColumn<int>("after");
        QTest::newRow("idle starts hands-free")
            << Phase::idle() << "Hands-free Dictation" << QStringList{"begin(hands-free)"} << int(Phase::Kind::listening);
        QTest::newRow("message starts hands-free") << Phase::message("Didn't catch that") << "Hands-free Dictation"
                                                   << QStringList{"begin(hands-free)"} << int(Phase::Kind::listening);
        QTest::newRow("hands-free listening stops")
            << Phase::listening(true) << "Stop Dictation" << QStringList{"end"} << int(Phase::Kind::processing);
        QTest::newRow("held listening stops")
            << Phase::listening(false) << "Stop Dictation" << QStringList{"end"} << int(Phase::Kind::processing);
        // The row keeps its label here, but a click must leave the session's log empty and the
        // text under review.
        QTest::newRow("review: nothing") << Phase::review("text") << "Hands-free Dictation" << QStringList{}
                                         << int(Phase::Kind::review);
        QTest::newRow("processing: nothing")
            << Phase::processing() << "Hands-free Dictation" << QStringList{} << int(Phase::Kind::processing);
    }

    void dictationRowFollowsTheToggleRule() {
        QFETCH(Phase, phase);
        QFETCH(QString, row);
        QFETCH(QStringList, sessionLog);
        QFETCH(int, after);
        TrayRig& r = rig();
        r.dictation.setPhase(phase);
        // Waits until the menu shows the label that belongs to the phase, since click() looks the
        // row up once and does not retry.
        QTRY_VERIFY(idOf(row) != 0);
        // Cleared after the phase is set and before the click, so the log holds what the click
        // caused.
        r.session.log.clear();
        QVERIFY(click(row));
        QTRY_COMPARE(int(r.dictation.phase().kind()), after);
        QCOMPARE(r.session.log, sessionLog);
    }

    void recordingRowsAskTheRecorder() {
        TrayRig& r = rig();
        QVERIFY(click("Record Meeting"));
        // Waits for the first request to arrive before the second click, which fixes the order
        // checked by index below.
        QTRY_COMPARE(r.recorder.starts.size(), size_t(1));
        // The row must still be there: a request alone does not change the menu, the recorder's
        // change signal does.
        QVERIFY(click("New Voice Note"));
        QTRY_COMPARE(r.recorder.starts.size(), size_t(2));
        QCOMPARE(r.recorder.starts[0], (FakeRecorder::Start{RecordingKind::meeting, std::nullopt}));
        QCOMPARE(r.recorder.starts[1], (FakeRecorder::Start{RecordingKind::note, std::nullopt}));

        // A stop that has not finished yet: the row stays until the recorder says it stopped.
        r.recorder.setRecording(RecordingKind::note);
        // With the gate closed the stop begins but cannot finish, which holds the test at the
        // moment between the two counters.
        r.recorder.gate.close();
        QVERIFY(click("Stop Recording"));
        QTRY_COMPARE(r.recorder.stopsBegun, 1);
        QCOMPARE(r.recorder.stopsFinished, 0);
        QVERIFY(menuLines().contains("Stop Recording"));
        // Finishing the stop and reporting the new state are separate steps in the fake, so the
        // test performs both before it expects the starting rows back.
        r.recorder.gate.open();
        r.recorder.setRecording(std::nullopt);
        QTRY_VERIFY(menuLines().contains("Record Meeting"));
        QCOMPARE(r.recorder.stopsFinished, 1);
    }

    // Each row acts on a counter of its own in the rig or the window host, and a count of exactly
    // one also rules out a row that fires twice.
    void bottomRowsAndTranscribe() {
        TrayRig& r = rig();
        QVERIFY(click("Transcribe File…"));
        QTRY_COMPARE(r.filesChosen, 1);
        QVERIFY(click("Open Talvo"));
        QTRY_COMPARE(r.host.shows, 1);
        QVERIFY(click("Settings…"));
        QTRY_COMPARE(r.host.settingsOpened, 1);
        QVERIFY(click("Quit"));
        QTRY_COMPARE(r.quits, 1);
        // Opening the window from these rows must not bring up onboarding, which belongs to
        // "Finish Setup…".
        QVERIFY(!r.app.showOnboarding());
    }

    void languageChoiceIsStored() {
        TrayRig& r = rig();
        r.prefs.setFavoriteLanguages({"de_DE", "fr_FR"});
        QTRY_VERIFY(idOf("French (France)") != 0);
        // The row sits in the language submenu, which the search behind click() covers too.
        QVERIFY(click("French (France)"));
        QTRY_COMPARE(r.prefs.localeID(), QString("fr_FR"));
        QTRY_VERIFY(menuLines().contains("  (•) French (France)"));
        // The current language stays among the options, though it is not a favourite.
        QVERIFY(menuLines().contains("  ( ) English (United States)") == false);
        // Choosing a language changes the current one and leaves the list of favourites as it was.
        QCOMPARE(r.prefs.favoriteLanguages(), (QStringList{"de_DE", "fr_FR"}));
    }

    void recentRowCopiesTheWholeText() {
        TrayRig& r = rig();
        // Mixes what a label has to treat specially: an ampersand, an underscore, two kinds of
        // line break and a tab.
        const QString multiLine = "First line & more & snake_case\nsecond line\r\nthird\tline";
        r.addDictations(7, r.clock.now());
        // Added after seven others, so it is the newest and sure of a place among the five listed.
        r.library.addDictation(TrayRig::record(multiLine, r.clock.now()));
        const QString label = "First line & more & snake_case second line third line";
        QTRY_VERIFY2(menuLines().contains(label), qPrintable(menuLines().join(u'|')));
        const qsizetype dictations = r.library.dictations().size();
        QVERIFY(click(label));
        QTRY_COMPARE(r.pasteboard.content.size(), 1);
        // The pasteboard gets the dictation itself with its breaks and tab, not the one-line label
        // that was clicked.
        QCOMPARE(QString::fromUtf8(r.pasteboard.content.first().value("text/plain")), multiLine);
        QCOMPARE(r.pasteboard.changeCount(), 2); // cleared, then written
        // Copying is meant to have no side effect: no new dictation in the library and, checked
        // next, no window brought up.
        QCOMPARE(r.library.dictations().size(), dictations);
        QCOMPARE(r.host.shows, 0);
    }

    void recentLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        const QString sixty = QString(60, u'a');
        QTest::newRow("plain") << "Hello there." << "Hello there.";
        // Six letters with five breaks between them. The pair "\r\n" counts as one break and gives
        // one space, not two.
        QTest::newRow("line breaks of every kind")
            << QString("a\nb\r\nc\rd\u2028e\u2029f") << "a b c d e f";
        QTest::newRow("a tab would open the shortcut column") << "name\tvalue" << "name value";
        QTest::newRow("exactly sixty characters") << sixty << sixty;
        // The limit of sixty includes the ellipsis: 59 letters and "…" make sixty again.
        QTest::newRow("sixty-one characters") << sixty + "b" << QString(59, u'a') + "…";
        // The text has 63 characters, so it is cut after 59. The last of those is a space, which
        // is dropped, leaving 58 letters and the ellipsis.
        QTest::newRow("cut before trailing space") << QString(58, u'a') + "  bcd" << QString(58, u'a') + "…";
        // The thumb and its skin tone are two code points and four UTF-16 units but one visible
        // character. With the 59 letters that makes exactly sixty, so nothing is cut and the pair
        // is not split.
        QTest::newRow("emoji count as one character")
            << QString(59, u'a') + "👍🏽" << QString(59, u'a') + "👍🏽";
        // Seventy letters are cut to 59 plus the ellipsis. The ellipsis has no direction of its
        // own, so the right-to-left mark U+200F after it keeps it with the Arabic text when the
        // row runs left to right.
        const QString arabic = QString(70, QChar(0x0628));
        QTest::newRow("right-to-left text keeps its ellipsis at its end")
            << arabic << QString(59, QChar(0x0628)) + "…" + QChar(0x200F);
    }

    void recentLine() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(TrayMenu::recentLine(text), label);
    }

    void labelForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("label");
        // The forms travel through the table as integers and are cast back in labelForms().
        const int widget = int(TrayMenu::LabelForm::widget), bus = int(TrayMenu::LabelForm::bus);
        QTest::newRow("plain text, widget") << "Hello" << widget << "Hello";
        QTest::newRow("plain text, bus") << "Hello" << bus << "Hello";
        // In a widget a single ampersand marks an access key and vanishes from view, so each one
        // is doubled.
        QTest::newRow("ampersands, widget") << "a & b & c" << widget << "a && b && c";
        QTest::newRow("ampersands, bus: only the first is converted on the way out")
            << "a & b & c" << bus << "a && b & c";
        QTest::newRow("ampersand at the end, bus") << "Salt &" << bus << "Salt &&";
        QTest::newRow("underscores, widget") << "snake_case" << widget << "snake_case";
        // Both rules together: each underscore is doubled for the bus and the first ampersand for
        // the conversion, giving "x__&&__y".
        QTest::newRow("underscores, bus") << "x_&_y" << bus << "x__&&__y";
    }

    void labelForms() {
        QFETCH(QString, text);
        QFETCH(int, form);
        QFETCH(QString, label);
        QCOMPARE(TrayMenu::label(text, TrayMenu::LabelForm(form)), label);
    }

    // The look is compared at once, since it has to follow the signals directly. The tooltip is
    // read over the bus and, after a change, polled for.
    void iconFollowsRecorderAndDictation() {
        TrayRig& r = rig();
        QCOMPARE(r.tray->look(), Tray::Look::brand);
        QCOMPARE(toolTipTitle(), QString("Talvo"));

        r.dictation.setPhase(Phase::listening(false));
        QCOMPARE(r.tray->look(), Tray::Look::listening);
        r.dictation.setPhase(Phase::listening(true));
        QCOMPARE(r.tray->look(), Tray::Look::listening);
        // Set ahead of setRecording() so the first tooltip already shows 0:59.
        r.recorder.seconds = 59;
        r.recorder.setRecording(RecordingKind::meeting);
        QCOMPARE(r.tray->look(), Tray::Look::recording); // a recording wins over a listening dictation
        QTRY_COMPARE(toolTipTitle(), QString("Recording meeting — 0:59"));
        const QImage recording = iconPicture();
        QVERIFY(!recording.isNull());
        // The expected picture is drawn at the width received and converted to the format
        // iconPicture() builds, as images in different formats need not compare equal pixel by
        // pixel.
        QCOMPARE(recording, Tray::picture(Tray::Look::recording, recording.width()).convertToFormat(QImage::Format_ARGB32));

        // Past one hour the clock shows hours; ticks change the tooltip, never the picture.
        QVERIFY(QDBusConnection::sessionBus().connect(m_item, "/StatusNotifierItem", itemInterface, "NewIcon",
                                                      this, SLOT(countNewIcon())));
        // Starts the count here, so that icon changes already counted do not matter.
        m_newIcons = 0;
        // Steps across the hour: 3725 seconds are one hour, two minutes and five seconds, shown as
        // 1:02:05.
        for (double t : {3599.0, 3600.0, 3725.0})
            r.recorder.tick(t);
        // Waiting for the last tick's text first makes sure the ticks have been handled before the
        // picture and the count are checked.
        QTRY_COMPARE(toolTipTitle(), QString("Recording meeting — 1:02:05"));
        QCOMPARE(iconPicture(), recording);
        QCOMPARE(m_newIcons, 0);

        // A message is not listening, so once the recording ends the icon falls back to the brand
        // look and not to the listening one.
        r.dictation.setPhase(Phase::message("Didn't catch that"));
        r.recorder.setRecording(std::nullopt);
        QCOMPARE(r.tray->look(), Tray::Look::brand);
        QTRY_COMPARE(toolTipTitle(), QString("Talvo"));
        r.dictation.setPhase(Phase::review("text"));
        QCOMPARE(r.tray->look(), Tray::Look::brand);
    }

    void clockTickRewritesOnlyTheStatusRow() {
        TrayRig& r = rig();
        r.addDictations(3, r.clock.now());
        // Together with the dictations this fills the menu with a language submenu and recent
        // rows, so there is plenty that a careless rebuild would touch.
        r.prefs.setFavoriteLanguages({"de_DE"});
        r.recorder.setRecording(RecordingKind::meeting);
        QMenu* menu = r.tray->menu().menu();
        r.tray->menu().popup(QPoint(100, 100));
        QTRY_VERIFY(menu->isVisible());
        // Keeps the action pointers. The same list after the tick proves that rows were neither
        // replaced nor moved, which matters while the menu is open under the pointer.
        QList<QAction*> actions = menu->actions();
        // Held by pointer because a QSignalSpy cannot be copied or moved. They are added in the
        // order of the actions, so index i means the same row in both lists.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAction* action : actions)
            spies.push_back(std::make_unique<QSignalSpy>(action, &QAction::changed));

        r.recorder.tick(12);
        emit r.recorder.levelsChanged();
        // Levels arrive often while audio runs, and neither the recorder's nor the dictation's may
        // touch the menu.
        r.dictation.setLevels(QList<float>(DictationController::levelCount, 0.5f));
        QCOMPARE(menu->actions(), actions);
        QCOMPARE(actions.first()->text(), QString("Recording meeting — 0:12"));
        // One change for the status row at index 0 and none for the others. Setting the status
        // text twice would fail too.
        for (qsizetype i = 0; i < actions.size(); ++i)
            QCOMPARE(spies[i]->count(), i == 0 ? 1 : 0);
        menu->hide();
    }

    void screenshots_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("dark");
        QTest::newRow("ready") << Setup([](TrayRig&) {}) << false;
        QTest::newRow("setup-recording-languages-recent")
            << Setup([](TrayRig& r) {
                   r.grant(false, true);
                   r.prefs.setFavoriteLanguages({"de_DE", "fr_FR"});
                   r.addDictations(6, r.clock.now());
                   // Longer than a row shows, with an ampersand and a line break, so the picture
                   // covers shortening and escaping together. The Arabic text below does the same
                   // for right-to-left writing.
                   r.library.addDictation(TrayRig::record(
                       "A long dictation that goes on and on & on, well past what one menu row shows\nand more",
                       r.clock.now()));
                   r.library.addDictation(
                       TrayRig::record("مرحبا، هذا نص عربي طويل يكتب من اليمين إلى اليسار في قائمة الإملاء", r.clock.now()));
                   r.recorder.seconds = 3725;
                   r.recorder.setRecording(RecordingKind::meeting);
               })
            << false;
        QTest::newRow("listening-dark")
            << Setup([](TrayRig& r) {
                   r.dictation.setPhase(Phase::listening(true));
                   r.addDictations(2, r.clock.now());
                   r.prefs.setFavoriteLanguages({"de_DE", "ja_JP"});
               })
            << true;
    }

    // Saves pictures of the menu, its submenu and the icons for a person to look at. Its checks
    // cover showing and saving, not what the pictures contain.
    void screenshots() {
        QFETCH(Setup, setup);
        QFETCH(bool, dark);
        // The palette belongs to the whole application, so it is kept here and put back at the end
        // for the tests that follow.
        const QPalette original = QApplication::palette();
        if (dark) {
            // As a dark desktop theme hands it over: light text, dark window, shades between.
            const QColor text(0xe8, 0xe8, 0xea), window(0x2b, 0x2b, 0x2e);
            QPalette palette(text, window, window.lighter(150), window.darker(150), window.lighter(120), text,
                             Qt::white, QColor(0x1e, 0x1e, 0x20), window);
            palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8a, 0x8a, 0x8e));
            palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8a, 0x8a, 0x8e));
            palette.setColor(QPalette::Highlight, QColor(0x2e, 0x7a, 0xfa));
            // Set before rig() builds the tray, so the menu has the dark colours from the start.
            QApplication::setPalette(palette);
        }
        TrayRig& r = rig();
        setup(r);
        QMenu* menu = r.tray->menu().menu();
        r.tray->menu().popup(QPoint(40, 40));
        QTRY_VERIFY(menu->isVisible());
        const QString name = QTest::currentDataTag();
        QVERIFY(menu->grab().save(shotPath(QString("menu-") + name)));
        for (QAction* action : menu->actions()) {
            // Picks out rows that have a submenu. The language row is the one these setups
            // produce, which is why the file name ends in "-language".
            if (action->menu() && action->isVisible()) {
                action->menu()->popup(QPoint(400, 40));
                QTRY_VERIFY(action->menu()->isVisible());
                QVERIFY(action->menu()->grab().save(shotPath(QString("menu-") + name + "-language")));
                action->menu()->hide();
            }
        }
        menu->hide();
        // Four cells of 40 pixels: three looks at 22 pixels drawn at x 8, 48 and 88, then the
        // brand look at 32 pixels from x 128, which ends exactly at the right edge, 160.
        QImage icons(4 * 40, 40, QImage::Format_ARGB32);
        icons.fill(dark ? QColor(0x20, 0x20, 0x22) : QColor(0xee, 0xee, 0xee));
        {
            // The block ends the painter before the image is saved, so its drawing is finished by
            // then.
            QPainter p(&icons);
            int x = 8;
            for (Tray::Look look : {Tray::Look::brand, Tray::Look::listening, Tray::Look::recording}) {
                p.drawImage(x, 8, Tray::picture(look, 22));
                x += 40;
            }
            p.drawImage(x, 4, Tray::picture(Tray::Look::brand, 32));
        }
        QVERIFY(icons.save(shotPath(QString("icons-") + name)));
        QApplication::setPalette(original);
    }
};

// In a test that uses Qt Widgets this creates a QApplication, which the menus and the window need.
// The include below is there because the classes with Q_OBJECT are declared in this source file.
QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
