// The settings window's tabs over the settings rig: every toggle both ways, the login entry, the
// trigger key and the Menu-key row, polish and the engine note, the language lists and favourites, MCP
// access with its log and copy buttons, the widgets program, and the permission rows.

#include "dictation/FnKeyTakeover.h"
#include "model/Permissions.h"
#include "model/MCPAccess.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "speechmodels/ModelManager.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/SettingsRig.h"
#include "ui/settings/LoginItem.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"

#include "fakes/DesktopText.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace talvo;

namespace {

// Tabs are found by title, so a test does not depend on their position. The result is null when no
// tab has the title.
SettingsTab* tabNamed(SettingsModel& model, const QString& title) {
    for (int i = 0; i < SettingsModel::tabCount; ++i) {
        if (model.tab(i)->title() == title)
            return model.tab(i);
    }
    return nullptr;
}

// The key is looked up as a section and a row within it. An unknown key gives a null section and
// so an invalid value, which the helpers below turn into off, hidden or an empty text.
QVariant rowValue(SettingsTab& tab, const QString& key, int role) {
    const auto [section, row] = tab.row(key);
    return section ? section->data(section->index(row), role) : QVariant();
}

bool checked(SettingsTab& tab, const QString& key) { return rowValue(tab, key, FormSection::CheckedRole).toBool(); }
bool shown(SettingsTab& tab, const QString& key) { return rowValue(tab, key, FormSection::ShownRole).toBool(); }
QString text(SettingsTab& tab, const QString& key) { return rowValue(tab, key, FormSection::TextRole).toString(); }

// The change goes through the section, as it does from the form, so rules such as a disabled row
// apply. A failed check in this helper leaves the helper only: the test is marked failed, but its
// next lines still run.
void setChecked(SettingsTab& tab, const QString& key, bool on) {
    const auto [section, row] = tab.row(key);
    QVERIFY2(section, qPrintable(key));
    section->setChecked(row, on);
}

// The index is the position in the row's options, in the order that optionTexts lists them.
void choose(SettingsTab& tab, const QString& key, int index) {
    const auto [section, row] = tab.row(key);
    QVERIFY2(section, qPrintable(key));
    section->choose(row, index);
}

// This reads pickers, whose options are maps with a "text" entry. Rows of buttons hold plain
// strings instead, so generalUpdatesAndData compares their options directly.
QStringList optionTexts(SettingsTab& tab, const QString& key) {
    QStringList texts;
    for (const QVariant& option : rowValue(tab, key, FormSection::OptionsRole).toList())
        texts << option.toMap().value(QStringLiteral("text")).toString();
    return texts;
}

// Missing parent folders are made first, and an existing file is replaced whole. The file closes
// when the function returns, so the bytes are on disk before the test goes on to rebuild or read.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The names come in the order of the model's rows, which the log tests expect to be newest first.
QStringList logClients(AccessLogModel& log) {
    QStringList clients;
    for (int i = 0; i < log.rowCount(); ++i)
        clients << log.data(log.index(i), AccessLogModel::ClientRole).toString();
    return clients;
}

} // namespace

// A test that needs the settings builds its own SettingsRig, whose fakes record what would reach
// the desktop: opened addresses, started programs, alerts and keyboard settings. Tests that
// prepare files call rebuild() afterwards so that the model is made from them, and those that
// change a state directly use appeared(), a tab change or a poll to have it read again.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void tabsInOrderAndKeyboardSteps_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("to");
        QTest::newRow("next") << 0 << 1 << 1;
        // There are six tabs, numbered 0 to 5, so a step of 1 from 5 comes round to 0 and a step
        // of -1 from 0 comes round to 5.
        QTest::newRow("next from the last wraps") << 5 << 1 << 0;
        QTest::newRow("previous from the first wraps") << 0 << -1 << 5;
        QTest::newRow("previous") << 3 << -1 << 2;
    }
    void tabsInOrderAndKeyboardSteps() {
        QFETCH(int, from);
        QFETCH(int, step);
        QFETCH(int, to);
        SettingsRig rig;
        QStringList titles, symbols;
        for (int i = 0; i < SettingsModel::tabCount; ++i) {
            titles << rig.model->tab(i)->title();
            symbols << rig.model->tab(i)->symbol();
        }
        // Position matters beyond the look of the bar: permissionRows expects Languages at 2 and
        // Permissions at 5, so a tab moved or added here changes the numbers there.
        QCOMPARE(titles, (QStringList{"General", "Dictation", "Languages", "Meetings & Notes", "Integrations",
                                      "Permissions"}));
        QCOMPARE(symbols, (QStringList{"gearshape", "waveform", "globe", "person.2", "puzzlepiece.extension",
                                       "lock.shield"}));
        rig.model->setCurrentTab(from);
        rig.model->stepTab(step);
        QCOMPARE(rig.model->currentTab(), to);
    }

    void windowIsOneFixedWindowThatASecondRequestRaises() {
        SettingsRig rig;
        rig.window->open();
        QQuickWindow* first = rig.window->window();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->size(), QSize(SettingsWindow::width, SettingsWindow::height));
        // An equal minimum and maximum is what keeps the user from resizing the window.
        QCOMPARE(first->minimumSize(), first->maximumSize());
        // Tabs differ in how much they hold, so each is shown in turn. Handling the pending events
        // lets a resize caused by the new content happen before the size is compared.
        for (int tab = 0; tab < SettingsModel::tabCount; ++tab) {
            rig.model->setCurrentTab(tab);
            QCoreApplication::processEvents();
            QCOMPARE(first->size(), QSize(SettingsWindow::width, SettingsWindow::height));
        }
        // Closing must only hide the window: the second open has to give back the same object and
        // show it again.
        first->close();
        rig.window->open();
        QCOMPARE(rig.window->window(), first);
        QVERIFY(first->isVisible());
    }

    // At the desktop's larger text the bar of tab titles shows whole: the window widens to it and stays
    // one fixed size, each title shows without "…" inside its tab, and each tab is as tall as its symbol
    // and title. At the usual text the window keeps its designed size.
    void tabBarFitsAtLargerText_data() {
        QTest::addColumn<double>("points");
        QTest::newRow("a usual 11 points: as designed") << 11.0;
        // The sizes are multiples of the usual 11 points: 1.5 times 11 is 16.5, and twice 11 is
        // 22.
        QTest::newRow("1.5x") << 16.5;
        QTest::newRow("2x") << 22.0;
    }
    void tabBarFitsAtLargerText() {
        QFETCH(double, points);
        // The text size is set before the rig exists, so the window is built and measured with it
        // from the start and does not have to follow a change.
        const test::DesktopText desktopText;
        desktopText.setPoints(points);
        SettingsRig rig;
        rig.window->open();
        QQuickWindow* window = rig.window->window();
        QVERIFY(window && window->isVisible());
        // Laid out as shown.
        QVERIFY(waitForFirstFrame(*window));
        // The designed width is required only at the usual size, since larger text may widen the
        // window. The height is the designed one in every row of the data.
        if (points <= 11)
            QCOMPARE(window->size(), QSize(SettingsWindow::width, SettingsWindow::height));
        QCOMPARE(window->height(), SettingsWindow::height);
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->size(), window->minimumSize());

        // The tabs are picked by the prefix of their object name, and the count is checked next;
        // without that, a renamed item would leave the loop below with nothing to test.
        const QList<QQuickItem*> tabs = findItems(
            window->contentItem(), [](QQuickItem* item) { return item->objectName().startsWith(u"tab-"_qs); });
        QCOMPARE(tabs.size(), SettingsModel::tabCount);
        for (QQuickItem* tab : std::as_const(tabs)) {
            const QString name = tab->property("text").toString();
            // Scene coordinates are the window's own, so a tab that sticks out at either side
            // shows as a left edge below 0 or a right edge beyond the window's width.
            const QRectF box = tab->mapRectToScene(tab->boundingRect());
            QVERIFY2(box.left() >= 0 && box.right() <= window->width(),
                     qPrintable(u"%1 at %2..%3 of %4"_qs.arg(name).arg(box.left()).arg(box.right()).arg(window->width())));
            int texts = 0; // showing the title; the symbol's glyph is a text too
            // The class is matched by name because Qt keeps QQuickText in its private headers.
            // Types derived from it match too.
            const auto inside = findItems(tab, [](QQuickItem* item) { return item->inherits("QQuickText"); });
            for (QQuickItem* item : inside) {
                // The comparison adds 1 for a text equal to the tab's title and 0 for any other,
                // such as the symbol, so the total checked after the loop must be exactly 1.
                texts += item->property("text").toString() == name;
                QVERIFY2(!item->property("truncated").toBool(), qPrintable(name + u" is shortened"_qs));
                // The text is measured in the tab's coordinates, where the bottom edge is the
                // tab's height. Half a pixel is allowed for rounding: in a tab 50 high, a text may
                // end at 50.5.
                const QRectF shown = item->mapRectToItem(tab, QRectF(0, 0, item->width(), item->height()));
                QVERIFY2(shown.bottom() <= tab->height() + 0.5,
                         qPrintable(u"%1 ends at %2 in a tab %3 high"_qs.arg(name).arg(shown.bottom()).arg(tab->height())));
            }
            QCOMPARE(texts, 1);
        }
    }

    // Every toggle writes its setting (and its key) at once, and a change made elsewhere shows at once.
    void togglesAreTwoWay_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        // The label serves twice, as the name of the data row and as the key that finds the toggle
        // in its tab. The last argument is both the name of the Prefs property and the key it is
        // stored under, so a new toggle needs the two to be equal.
        const auto row = [](const char* tab, const char* label, const char* key) {
            QTest::newRow(label) << QString::fromUtf8(tab) << QString::fromUtf8(label) << QString::fromUtf8(key);
        };
        row("General", "Play sounds when dictation starts and stops", "playSounds");
        row("General", "Keep dictation history", "keepHistory");
        row("Dictation", "Double-tap for hands-free", "handsFreeDoubleTap");
        row("Dictation", "Remove filler words (um, uh)", "removeFillers");
        row("Dictation", "Spoken punctuation, emoji and “scratch that”", "spokenPunctuation");
        row("Dictation", "Write numbers as figures", "numbersAsFigures");
        row("Dictation", "Match the app (casual in chat, no capitals in code editors)", "appAwareFormatting");
        row("Dictation", "Polish with a local language model", "aiPolish");
        row("Dictation", "Review each dictation before it's typed", "reviewBeforeInsert");
        row("Dictation", "Show words as you speak", "showLivePreview");
        row("Dictation", "Add a space when continuing a sentence", "smartSpacing");
        row("Dictation", "Put the clipboard back after typing", "restoreClipboard");
        row("Meetings & Notes", "Show the floating mini recorder while recording", "showMiniRecorder");
        row("Meetings & Notes", "Tell speakers apart (Speaker 1, Speaker 2…)", "tellSpeakersApart");
        row("Meetings & Notes", "Offer to record when a call starts", "offerMeetingRecording");
        row("Meetings & Notes", "Summarize meetings and files automatically", "summarizeAutomatically");
    }
    // The first half goes from the toggle to the preference and the stored value, the second from
    // the preference back to the toggle. Both start from whatever the default is, so a changed
    // default does not break the test.
    void togglesAreTwoWay() {
        QFETCH(QString, tab);
        QFETCH(QString, label);
        QFETCH(QString, key);
        SettingsRig rig;
        Prefs& prefs = *rig.shell.prefs;
        SettingsTab* settingsTab = tabNamed(*rig.model, tab);
        QVERIFY(settingsTab);
        const bool before = prefs.property(key.toLatin1()).toBool();
        QCOMPARE(checked(*settingsTab, label), before);

        setChecked(*settingsTab, label, !before);
        QCOMPARE(prefs.property(key.toLatin1()).toBool(), !before);
        // The stored value is read as well as the property, because a preference that changed only
        // in memory would be lost at the next start.
        QCOMPARE(rig.shell.defaults->storedValue(key), QVariant(!before));
        QCOMPARE(checked(*settingsTab, label), !before);

        const auto [section, row] = settingsTab->row(label);
        // The spy is made after the toggle's own change, so it counts only the signal caused by
        // setting the preference from outside.
        QSignalSpy rowChanged(section, &FormSection::dataChanged);
        prefs.setProperty(key.toLatin1(), before);
        QCOMPARE(checked(*settingsTab, label), before);
        // One signal for this one row is expected: a section that announced all its rows, or the
        // same row twice, would fail here.
        QCOMPARE(rowChanged.count(), 1);
        QCOMPARE(rowChanged.first().at(0).value<QModelIndex>().row(), row);
    }

    void loginEntry_data() {
        QTest::addColumn<QByteArray>("existing"); // empty: no entry
        QTest::addColumn<bool>("unwritable"); // a file where the folder should be: even root cannot write
        QTest::addColumn<bool>("shownAtFirst");
        QTest::addColumn<bool>("turnTo");
        QTest::addColumn<bool>("shownAfter");
        QTest::addColumn<bool>("entryAfter");
        QTest::newRow("no entry, turned on") << QByteArray() << false << false << true << true << true;
        // The toggle is turned on but must fall back to off by itself, because the entry could not
        // be made.
        QTest::newRow("folder cannot be written: returns to off") << QByteArray() << true << false << true << false
                                                                  << false;
        QTest::newRow("entry, turned off") << QByteArray("[Desktop Entry]\nExec=talvo\n") << false << true << false
                                           << false << false;
        // A file with Hidden=true counts as no entry, although it exists. Turning the toggle on
        // must replace it, and the last check of the test sees that the word Hidden is gone.
        QTest::newRow("hidden entry reads off, turned on")
            << QByteArray("[Desktop Entry]\nHidden=true\n") << false << false << true << true << true;
        // The toggle is already off and is set to off again. That must leave the file in place, so
        // the entry still exists afterwards while it reads off.
        QTest::newRow("entry switched off by the desktop reads off")
            << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << false << false << false << false
            << true;
    }
    void loginEntry() {
        QFETCH(QByteArray, existing);
        QFETCH(bool, unwritable);
        QFETCH(bool, shownAtFirst);
        QFETCH(bool, turnTo);
        QFETCH(bool, shownAfter);
        QFETCH(bool, entryAfter);
        SettingsRig rig;
        if (!existing.isEmpty())
            writeFile(rig.loginItem->entryPath(), existing);
        // A plain file takes the place of the folder, so nothing can be created under that path.
        // The row that uses this has no existing entry, so the two writes do not get in each
        // other's way.
        if (unwritable)
            writeFile(rig.autostartFolder(), "not a folder");
        rig.rebuild(); // the toggle reads the entry when the tab is made
        const QString label = QStringLiteral("Open Talvo when you log in");
        SettingsTab& general = *rig.model->general();
        QCOMPARE(checked(general, label), shownAtFirst);
        setChecked(general, label, turnTo);
        QCOMPARE(checked(general, label), shownAfter);
        QCOMPARE(QFile::exists(rig.loginItem->entryPath()), entryAfter);
        // A change that did not happen is told, with the reason.
        if (unwritable) {
            QCOMPARE(rig.shell.alerts.shown.size(), size_t(1));
            QCOMPARE(rig.shell.alerts.shown[0].message, u"Talvo couldn’t be set to open when you log in."_qs);
            QVERIFY2(rig.shell.alerts.shown[0].informativeText.contains(u"is not a folder"_qs),
                     qPrintable(rig.shell.alerts.shown[0].informativeText));
        } else {
            QCOMPARE(rig.shell.alerts.shown.size(), size_t(0));
        }
        // The content is checked only where the toggle was turned on and stayed on. A row that
        // ends with the old file or with none has no new entry to read.
        if (turnTo && shownAfter) {
            QFile entry(rig.loginItem->entryPath());
            QVERIFY(entry.open(QIODevice::ReadOnly));
            const QByteArray bytes = entry.readAll();
            QVERIFY(bytes.startsWith("[Desktop Entry]\n"));
            // The newline on each side makes this match a whole line, so an Exec with extra words
            // after the path, or the path of another program, does not pass.
            QVERIFY(bytes.contains("\nExec=" + (rig.shell.dir.path() + "/bin/talvo").toUtf8() + "\n"));
            QVERIFY(!bytes.contains("Hidden"));
        }
    }

    // The entry changed elsewhere (by hand, or in the desktop's own settings) shows the next time the tab
    // does: when it is picked again, or the window opens again.
    void loginToggleReadsTheEntryWhenTheTabShows() {
        SettingsRig rig;
        const QString label = QStringLiteral("Open Talvo when you log in");
        SettingsTab& general = *rig.model->general();
        rig.model->setCurrentTab(SettingsModel::generalTab);
        QVERIFY(!checked(general, label));
        // The file is written behind the model's back. Nothing tells the toggle, so it is the
        // return to the tab that must read the folder again.
        writeFile(rig.loginItem->entryPath(), "[Desktop Entry]\nExec=talvo\n");
        rig.model->setCurrentTab(SettingsModel::dictationTab);
        rig.model->setCurrentTab(SettingsModel::generalTab);
        QVERIFY(checked(general, label));
        QVERIFY(QFile::remove(rig.loginItem->entryPath()));
        // The General tab is still the current one, so no tab change happens here: opening the
        // window has to be enough to read the entry again.
        rig.window->open();
        QVERIFY(!checked(general, label));
    }

    void execArgumentQuotesWhatTheFormatReserves_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("argument");
        QTest::newRow("plain") << "/usr/bin/talvo" << "/usr/bin/talvo";
        QTest::newRow("space") << "/opt/My Apps/talvo" << "\"/opt/My Apps/talvo\"";
        // The desktop entry format escapes twice. Inside quotes a quote mark or a dollar gets a
        // backslash, and a backslash in a string value is then doubled, so the character ends up
        // with two backslashes before it.
        QTest::newRow("quote and dollar") << "/opt/a\"b$c/talvo" << "\"/opt/a\\\\\"b\\\\$c/talvo\"";
        // A percent sign starts a field code in Exec, so a literal one is doubled. It does not
        // call for quotes.
        QTest::newRow("percent") << "/opt/100%/talvo" << "/opt/100%%/talvo";
        // One backslash becomes two by the quoting rule, and each of those is doubled by the
        // string rule, which makes four in the file.
        QTest::newRow("backslash") << "/opt/a\\b/talvo" << "\"/opt/a\\\\\\\\b/talvo\"";
    }
    void execArgumentQuotesWhatTheFormatReserves() {
        QFETCH(QString, path);
        QFETCH(QString, argument);
        QCOMPARE(LoginItem::execArgument(path), argument);
    }

    void generalUpdatesAndData_data() {
        QTest::addColumn<QVariant>("stored"); // invalid: the key is missing
        QTest::addColumn<bool>("shown");
        // A key that was never stored means on, so update checks run until the user turns them
        // off.
        QTest::newRow("missing reads on") << QVariant() << true;
        QTest::newRow("stored off") << QVariant(false) << false;
        QTest::newRow("stored on") << QVariant(true) << true;
    }
    void generalUpdatesAndData() {
        QFETCH(QVariant, stored);
        QFETCH(bool, shown);
        SettingsRig rig;
        UserDefaults& defaults = *rig.shell.defaults;
        if (stored.isValid())
            defaults.setValue(QLatin1String(Prefs::autoCheckUpdatesKey), stored);
        else
            defaults.remove(QLatin1String(Prefs::autoCheckUpdatesKey));
        SettingsTab& general = *rig.model->general();
        // The stored value was changed directly, without the tab being told, so the tab has to
        // read it again as it does when it comes into view.
        general.appeared();
        const QString label = QStringLiteral("Check for updates automatically");
        QCOMPARE(checked(general, label), shown);
        setChecked(general, label, !shown);
        QCOMPARE(defaults.storedValue(QLatin1String(Prefs::autoCheckUpdatesKey)), QVariant(!shown));

        // Each press asks for a check (the checker ends a second one at once); the button stays usable.
        const auto [section, row] = general.row(QStringLiteral("updatesAndData"));
        QCOMPARE(rowValue(general, QStringLiteral("updatesAndData"), FormSection::OptionsRole).toList(),
                 (QVariantList{"Check Now", "Show Data in File Manager"}));
        // The second argument is the button's place in the options compared above: 0 is Check Now
        // and 1 is Show Data in File Manager. Two presses must give two requests, since limiting
        // them is left to the checker.
        section->press(row, 0);
        section->press(row, 0);
        QCOMPARE(rig.updateChecks, 2);
        section->press(row, 1);
        QCOMPARE(rig.opened, QList<QUrl>{QUrl::fromLocalFile(rig.libraryFolder())});
    }

    // Picking a trigger writes it every time, the one already stored too, which takes the Menu key over
    // (or gives it back) without telling observers of a change that did not happen.
    void triggerRewrites_data() {
        // The stored and picked triggers are positions in allTriggerKeys: 0 is Menu, 1 Right Alt
        // and 2 Right Super. The two system values are the desktop's setting for the Menu key,
        // where 0 leaves the key to Talvo.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("picked");
        QTest::addColumn<qint64>("systemBefore");
        QTest::addColumn<bool>("notified");
        QTest::addColumn<qint64>("systemAfter");
        QTest::addColumn<bool>("rowShown");
        QTest::newRow("Menu again still takes the key over") << 0 << 0 << qint64(2) << false << qint64(0) << true;
        // The value 3 is saved and replaced by 0 when Menu is first set; the test then changes it
        // to 2. Picking Right Alt must bring back the saved 3, not the 2 found at that moment.
        QTest::newRow("Right Alt gives the key back") << 0 << 1 << qint64(3) << true << qint64(3) << false;
        QTest::newRow("Menu from Right Super takes it") << 2 << 0 << qint64(1) << true << qint64(0) << true;
        // Menu was not the trigger, so nothing was taken and there is nothing to give back: the
        // desktop's value of 1 has to stay.
        QTest::newRow("Right Alt again gives nothing") << 1 << 1 << qint64(1) << false << qint64(1) << false;
    }
    void triggerRewrites() {
        QFETCH(int, stored);
        QFETCH(int, picked);
        QFETCH(qint64, systemBefore);
        QFETCH(bool, notified);
        QFETCH(qint64, systemAfter);
        QFETCH(bool, rowShown);
        SettingsRig rig;
        Prefs& prefs = *rig.shell.prefs;
        // The hook links the preference to the rig's keyboard and must be in place before the
        // first setTrigger, or taking the key, and saving the value to restore later, would not
        // happen.
        prefs.setFnKeyTakeoverHook([&rig](bool on) { rig.fnKey->setFnKeyTakeover(on); });
        // What the user had before the key was taken (the first pick of Menu saves it).
        rig.keyboard.value = systemBefore;
        prefs.setTrigger(allTriggerKeys().at(stored));
        // Removing the stored key makes the later check meaningful when the same trigger is picked
        // again: the value can be there only if the pick wrote it.
        rig.shell.defaults->remove(QStringLiteral("trigger"));
        // Menu already took the key at this point, so its value is 0. Setting it to 2 gives a
        // repeated pick of Menu something to take over.
        if (stored == 0)
            rig.keyboard.value = qint64(2); // changed behind our back since
        // The spy comes after the setup, so the setTrigger above is not counted. It expects a
        // signal only when the picked trigger differs from the current one.
        QSignalSpy changed(&prefs, &Prefs::triggerChanged);
        SettingsTab& dictation = *rig.model->dictation();
        QCOMPARE(optionTexts(dictation, QStringLiteral("Hold to dictate")),
                 (QStringList{"Menu", "Right Alt", "Right Super"}));
        choose(dictation, QStringLiteral("Hold to dictate"), picked);
        QCOMPARE(changed.count(), notified ? 1 : 0);
        QCOMPARE(rig.shell.defaults->storedValue(QStringLiteral("trigger")).toString(),
                 rawValue(allTriggerKeys().at(picked)));
        QCOMPARE(rig.keyboard.value, QVariant(systemAfter));
        QCOMPARE(rowValue(dictation, QStringLiteral("Hold to dictate"), FormSection::CurrentRole).toInt(), picked);
        QCOMPARE(shown(dictation, QStringLiteral("fnKeyRow")), rowShown);
        // A key the desktop bound to dictation stands in for Menu: no Menu-key row then.
        prefs.setBoundTrigger(u"Ctrl+Alt+D"_qs);
        QVERIFY(!shown(dictation, QStringLiteral("fnKeyRow")));
    }

    void fnKeyRow_data() {
        // The expected state follows one rule: the key is Talvo's only when the setting is the
        // integer 0. A missing value, another number and a value of another type all count as a
        // conflict.
        QTest::addColumn<QVariant>("system");
        QTest::addColumn<bool>("stuck"); // the desktop keeps its value whatever is written
        QTest::addColumn<bool>("conflicts");
        QTest::addColumn<QString>("text");
        const QString reserved = QStringLiteral("The Menu key is reserved for Talvo, so it won't open context menus");
        // Whatever the value, what keeps the key from Talvo here is another program holding it.
        const QString held = QStringLiteral("Another program holds the Menu key, so Talvo doesn't get it");
        QTest::newRow("do nothing") << QVariant(qint64(0)) << false << false << reserved;
        QTest::newRow("held elsewhere") << QVariant(qint64(2)) << false << true << held;
        QTest::newRow("missing") << QVariant() << false << true << held;
        QTest::newRow("input source") << QVariant(qint64(1)) << false << true << held;
        // The type counts as well as the value: the text "0" would turn into the number 0, but it
        // is not what the desktop stores for a free key.
        QTest::newRow("text 0 is no integer") << QVariant(QStringLiteral("0")) << false << true << held;
        // The write is recorded but the value stays 2, so the row must go by what it reads back
        // after writing and not by having written.
        QTest::newRow("held, and still held on retry") << QVariant(qint64(2)) << true << true << held;
    }
    void fnKeyRow() {
        QFETCH(QVariant, system);
        QFETCH(bool, stuck);
        QFETCH(bool, conflicts);
        QFETCH(QString, text);
        SettingsRig rig;
        FnKeyRowModel& row = *rig.model->dictation()->fnKeyRow();
        rig.keyboard.value = system;
        rig.keyboard.stuck = stuck;
        // Coming back to the application only reads the setting.
        row.recheck();
        QCOMPARE(row.conflicts(), conflicts);
        QCOMPARE(row.text(), text);
        // Reading must have no side effect here. Otherwise just coming back to the application
        // would take the key from a program that holds it.
        QVERIFY(rig.keyboard.writes.isEmpty());
        // "Retry" (and appearing) takes the key over; a setting that will not change keeps the warning.
        row.retry();
        // A single write of 0 is expected where there is a conflict and none where the key is
        // already Talvo's, so Retry does not write what is already there.
        QCOMPARE(rig.keyboard.writes, conflicts ? QList<qint64>{0} : QList<qint64>{});
        QCOMPARE(row.conflicts(), stuck);
        QCOMPARE(row.text(), stuck ? text
                                   : QStringLiteral("The Menu key is reserved for Talvo, so it won't open context menus"));
    }

    void polishFollowsTheModel_data() {
        // The availability travels as an int, a type Qt Test can hold in a column without more
        // ado, and the test casts it back to the enum.
        QTest::addColumn<int>("availability");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("reason"); // empty: hidden
        using A = LanguageModel::Availability;
        QTest::newRow("available") << int(A::available) << false << true << QString();
        // Without a model the toggle is greyed out but still shows the stored choice, so polish is
        // on again once a model is there and the user need not set it twice.
        QTest::newRow("no model; stored on stays on") << int(A::systemUnsupported) << true << false
                                                      << "Summaries and polish need a local language model.";
        QTest::newRow("still loading") << int(A::modelNotReady) << false << false
                                       << "The local language model is still loading. Try again in a little while.";
    }
    void polishFollowsTheModel() {
        QFETCH(int, availability);
        QFETCH(bool, stored);
        QFETCH(bool, enabled);
        QFETCH(QString, reason);
        SettingsRig rig;
        rig.shell.prefs->setAiPolish(stored);
        // The state is set on the fake without a signal, so it must come before appeared(), where
        // the tab reads it.
        rig.languageModel.state = LanguageModel::Availability(availability);
        SettingsTab& dictation = *rig.model->dictation();
        dictation.appeared();
        const QString label = QStringLiteral("Polish with a local language model");
        QCOMPARE(rowValue(dictation, label, FormSection::EnabledRole).toBool(), enabled);
        QCOMPARE(checked(dictation, label), stored);
        QCOMPARE(shown(dictation, QStringLiteral("polishReason")), !reason.isEmpty());
        if (!reason.isEmpty())
            QCOMPARE(text(dictation, QStringLiteral("polishReason")), reason);
        // A disabled toggle cannot be changed.
        setChecked(dictation, label, !stored);
        // Where the toggle is enabled the value flips, and where it is not the attempt is dropped.
        // With a stored on and no model it stays on; with a stored off and a loading model it
        // stays off.
        QCOMPARE(rig.shell.prefs->aiPolish(), enabled ? !stored : stored);
    }

    void engineNoteAndLanguage_data() {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QString>("note");
        QTest::newRow("no model") << false << "Both engines run entirely on your computer.";
        QTest::newRow("model with its marker")
            << true << "All engines run on your computer. The first dictation after a Whisper model loads may take a moment.";
    }
    void engineNoteAndLanguage() {
        QFETCH(bool, marker);
        QFETCH(QString, note);
        SettingsRig rig;
        // Installing a model changes the note from "Both engines" to "All engines" and adds the
        // remark on the first dictation. The catalogue's first model is taken, as its kind makes
        // no difference here.
        if (marker) {
            rig.installModel(ModelManager::catalog().first().id);
        }
        SettingsTab& dictation = *rig.model->dictation();
        dictation.appeared();
        QCOMPARE(text(dictation, QStringLiteral("engineNote")), note);
        QCOMPARE(optionTexts(dictation, QStringLiteral("Engine")).size(), 4);
        QCOMPARE(rowValue(dictation, QStringLiteral("Language"), FormSection::ValueRole).toString(),
                 QStringLiteral("English (United States)"));
        // This identifier belongs to no known language, so there is no name to show and the row
        // falls back to the identifier itself.
        rig.shell.prefs->setLocaleID(QStringLiteral("xx_YY"));
        QCOMPARE(rowValue(dictation, QStringLiteral("Language"), FormSection::ValueRole).toString(),
                 QStringLiteral("xx_YY"));
    }

    // The favourites offer what the program has: the classic recogniser's English alone, with a word on
    // how to get more; Whisper's languages once a Whisper model takes the dictation. A filter that finds
    // nothing says so.
    void languageFilter_data() {
        QTest::addColumn<bool>("whisper");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("note");
        const QString classicOnly = QStringLiteral("The classic recogniser understands English only. For other "
                                                   "languages, download a Whisper model above: it knows 99.");
        QTest::newRow("classic: English") << false << QString() << QStringList{"en_US"} << classicOnly;
        QTest::newRow("classic: spaces only") << false << "   " << QStringList{"en_US"} << classicOnly;
        QTest::newRow("classic: capitals") << false << "ENGLISH" << QStringList{"en_US"} << classicOnly;
        QTest::newRow("classic: identifier") << false << "en_us" << QStringList{"en_US"} << classicOnly;
        // The filter is trimmed before it is used and quoted, so " german " appears as “german” in
        // the note. The classic engine's own note follows, since both apply at once.
        QTest::newRow("classic: german is not there")
            << false << " german " << QStringList{} << u"No language matches “german”. "_qs + classicOnly;
        QTest::newRow("whisper: german") << true << "german" << QStringList{"de"} << QString();
        QTest::newRow("whisper: capitals") << true << "FRENCH" << QStringList{"fr"} << QString();
        QTest::newRow("whisper: identifier only") << true << "yue" << QStringList{"yue"} << QString();
        // Whisper uses the code jw for Javanese, which locale data does not have, so the name
        // searched must come from Whisper's own list.
        QTest::newRow("whisper: a code without locale data") << true << "javanese" << QStringList{"jw"} << QString();
        QTest::newRow("whisper: nothing") << true << "klingon" << QStringList{} << u"No language matches “klingon”."_qs;
    }
    void languageFilter() {
        QFETCH(bool, whisper);
        QFETCH(QString, filter);
        QFETCH(QStringList, ids);
        QFETCH(QString, note);
        SettingsRig rig;
        if (whisper)
            rig.installModel(ModelManager::catalog().first().id);
        LanguageSettings& languages = *rig.model->languages();
        languages.appeared();
        const QStringList all = languages.offeredLanguages();
        // The full list is taken before a filter is set, for comparison at the end. It has 100
        // languages with a Whisper model and one without.
        QCOMPARE(all.size(), whisper ? 100 : 1);
        languages.setFilter(filter);
        QCOMPARE(languages.filteredLanguages(), ids);
        // The rows shown must agree with the filtered list: the first check is of the search, and
        // this one of the model that the view draws.
        QCOMPARE(languages.favourites()->ids(), ids);
        QCOMPARE(languages.listNote(), note);
        // Clearing the filter brings every language back, in order.
        languages.setFilter({});
        QCOMPARE(languages.favourites()->ids(), all);
        // With the filter empty, the "No language matches" part is gone. The classic engine's note
        // stays, so the note is empty only with Whisper.
        QCOMPARE(languages.listNote().isEmpty(), whisper);
    }

    // Choosing the engine changes the languages offered while the tab is open; the classic engine's
    // "Dictate in" keeps its own.
    void offeredLanguagesFollowTheEngine() {
        SettingsRig rig;
        // The list is read once before the model is installed, so what follows tests that a list
        // already in use takes the new languages, without the tab having to appear again.
        QCOMPARE(rig.model->languages()->favourites()->ids(), QStringList{"en_US"});
        rig.installModel(ModelManager::catalog().first().id);
        LanguageSettings& languages = *rig.model->languages();
        QCOMPARE(languages.favourites()->rowCount(), 100);
        QVERIFY(languages.favourites()->ids().contains(u"de"_qs));
        // This picker belongs to the classic engine, so it keeps its single language while the
        // favourites grow to 100.
        QCOMPARE(optionTexts(languages, QStringLiteral("Dictate in")), QStringList{"English (United States)"});
        rig.shell.prefs->setEngine(SpeechEngineChoice::classic);
        QCOMPARE(languages.favourites()->ids(), QStringList{"en_US"});
        QVERIFY(!languages.listNote().isEmpty());
        // The model stayed installed while the classic engine was chosen, so choosing Whisper
        // again is enough to bring all 100 languages back and remove the note.
        rig.shell.prefs->setEngine(SpeechEngineChoice::whisper);
        QCOMPARE(languages.favourites()->rowCount(), 100);
        QVERIFY(languages.listNote().isEmpty());
    }

    void favourites_data() {
        QTest::addColumn<bool>("whisper");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("steps"); // "+id" turns on, "-id" turns off
        QTest::addColumn<QStringList>("result");
        QTest::newRow("in call order") << true << QStringList{"en_US"} << QStringList{"+fr", "+ja"}
                                       << QStringList{"en_US", "fr", "ja"};
        QTest::newRow("on again changes nothing") << true << QStringList{"en_US", "fr"} << QStringList{"+fr"}
                                                  << QStringList{"en_US", "fr"};
        // The stored list has fr twice. Turning it off must remove both, or the language would
        // still count as a favourite afterwards.
        QTest::newRow("off removes duplicates together") << true << QStringList{"fr", "en_US", "fr"}
                                                         << QStringList{"-fr"} << QStringList{"en_US"};
        // An empty list is a choice of its own: it must not be filled with a default again,
        // neither at once nor when the preferences are read anew.
        QTest::newRow("all off stays empty") << false << QStringList{"en_US"} << QStringList{"-en_US"}
                                             << QStringList{};
    }
    void favourites() {
        QFETCH(bool, whisper);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, result);
        SettingsRig rig;
        if (whisper)
            rig.installModel(ModelManager::catalog().first().id);
        Prefs& prefs = *rig.shell.prefs;
        prefs.setFavoriteLanguages(stored);
        FavouriteLanguagesModel& list = *rig.model->languages()->favourites();
        QSignalSpy rows(&list, &QAbstractItemModel::dataChanged);
        // A step is a sign and an id, so mid(1) gives the id: "+fr" turns on fr. An id that is not
        // offered has no row to switch, so the test checks that first.
        for (const QString& step : steps) {
            QVERIFY2(list.ids().contains(step.mid(1)), qPrintable(step));
            // The index is the row in the offered list, not the place among the favourites, whose
            // order comes from the calls: after +fr and +ja, fr stands before ja.
            list.setOn(int(list.ids().indexOf(step.mid(1))), step.startsWith(u'+'));
        }
        QCOMPARE(prefs.favoriteLanguages(), result);
        QCOMPARE(rig.shell.defaults->storedValue(QStringLiteral("favoriteLanguages")).toStringList(), result);
        // Each offered row is compared with the result, so a row that stayed on by mistake is
        // noticed, and not only a missing one.
        for (int i = 0; i < list.rowCount(); ++i)
            QCOMPARE(list.data(list.index(i), FavouriteLanguagesModel::OnRole).toBool(), result.contains(list.ids()[i]));
        // Reopening the settings (a new run) shows what was stored.
        Prefs reread(*rig.shell.defaults, QStringLiteral("en_US"));
        QCOMPARE(reread.favoriteLanguages(), result);
    }

    void commandsBadge_data() {
        // The badge goes by language, while the identifiers come in several forms: a region after
        // an underscore, as in zh_TW, or a script after a hyphen as well, as in zh-Hans_CN. Both
        // must be recognised as Chinese.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("badge");
        QTest::newRow("English") << "en_US" << true;
        QTest::newRow("Spanish") << "es_ES" << true;
        QTest::newRow("Chinese, Taiwan") << "zh_TW" << true;
        QTest::newRow("Chinese, script") << "zh-Hans_CN" << true;
        QTest::newRow("Cantonese") << "yue_HK" << true;
        QTest::newRow("Swedish") << "sv_SE" << false;
    }
    void commandsBadge() {
        QFETCH(QString, id);
        QFETCH(bool, badge);
        QCOMPARE(LanguageSettings::hasCommands(id), badge);
    }

    void sectionsFollowTheEngine_data() {
        // The Whisper section needs two things at once: an installed model, and an engine set to
        // automatic or Whisper. Where it shows, the next section is titled as the fallback;
        // elsewhere that section is plainly "Language".
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("whisperShown");
        QTest::addColumn<QString>("title");
        const QString classic = QStringLiteral("Classic engine (when Whisper is off)");
        QTest::newRow("automatic, installed") << int(SpeechEngineChoice::automatic) << true << true << classic;
        QTest::newRow("whisper, installed") << int(SpeechEngineChoice::whisper) << true << true << classic;
        QTest::newRow("automatic, none installed") << int(SpeechEngineChoice::automatic) << false << false << "Language";
        QTest::newRow("classic, installed") << int(SpeechEngineChoice::classic) << true << false << "Language";
        QTest::newRow("analyser, installed") << int(SpeechEngineChoice::apple) << true << false << "Language";
    }
    void sectionsFollowTheEngine() {
        QFETCH(int, engine);
        QFETCH(bool, installed);
        QFETCH(bool, whisperShown);
        QFETCH(QString, title);
        SettingsRig rig;
        if (installed) {
            rig.installModel(ModelManager::catalog().first().id);
        }
        LanguageSettings& languages = *rig.model->languages();
        rig.shell.prefs->setEngine(SpeechEngineChoice(engine));
        languages.appeared();
        const QList<FormSection*>& sections = languages.sections();
        // There are four sections in every case. The Whisper one is hidden and not removed, so the
        // positions used below hold whichever engine is chosen.
        QCOMPARE(sections.size(), 4);
        QCOMPARE(sections[0]->title(), QStringLiteral("Speech model"));
        QCOMPARE(sections[1]->title(), QStringLiteral("Whisper"));
        QCOMPARE(sections[1]->shown(), whisperShown);
        QCOMPARE(sections[2]->title(), title);
        QCOMPARE(sections[3]->title(), QStringLiteral("Languages you switch between"));
    }

    void whisperLanguagePicker_data() {
        QTest::addColumn<int>("pick");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        const auto& items = LanguageSettings::whisperItems();
        // Rows look their position up by name, so they do not break when the list gains an entry.
        // The result is -1 for a name that is not in the list.
        const auto at = [&items](const char* name) {
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (items[i].first == QLatin1String(name))
                    return int(i);
            }
            return -1;
        };
        QTest::newRow("detect") << 0 << "auto" << "Detect automatically";
        // The divider is an item of the list like the others and so has an index. Picking it must
        // leave the stored language as it was.
        QTest::newRow("divider is not a choice") << 1 << "auto" << "Detect automatically";
        // Two names share one code. Only the code es is stored, so the picker cannot tell that
        // Castilian was picked and shows the language's main name, Spanish.
        QTest::newRow("castilian is spanish") << at("Castilian") << "es" << "Spanish";
        QTest::newRow("two words") << at("Haitian Creole") << "ht" << "Haitian Creole";
        QTest::newRow("cantonese") << at("Cantonese") << "yue" << "Cantonese";
    }
    void whisperLanguagePicker() {
        QFETCH(int, pick);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const auto& items = LanguageSettings::whisperItems();
        // Without the automatic entry and the divider, 112 names are left. That is more than the
        // 100 languages because some, such as Castilian, are second names for a language already
        // listed.
        QCOMPARE(items.size(), 114);
        QCOMPARE(items[0].first, QStringLiteral("Detect automatically"));
        // The divider is marked by its empty code, which is what sets it apart from a language.
        QVERIFY(items[1].second.isEmpty());
        QCOMPARE(items[2].first, QStringLiteral("Afrikaans"));
        QCOMPARE(items[3].first, QStringLiteral("Albanian"));
        QCOMPARE(items.last().first, QStringLiteral("Yoruba"));
        SettingsRig rig;
        rig.shell.prefs->setWhisperLanguage(QStringLiteral("auto"));
        LanguageSettings& languages = *rig.model->languages();
        choose(languages, QStringLiteral("whisperLanguage"), pick);
        QCOMPARE(rig.shell.prefs->whisperLanguage(), stored);
        // The current position is read back from the row and turned into its text, so the check
        // covers what the user sees and not only what was stored.
        const int current = rowValue(languages, QStringLiteral("whisperLanguage"), FormSection::CurrentRole).toInt();
        QCOMPARE(optionTexts(languages, QStringLiteral("whisperLanguage")).value(current), shown);
    }

    void dictateInKeepsAnUnsupportedChoice_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("lastItem");
        QTest::newRow("supported") << "en_US" << "English (United States)";
        // A stored language that the engine does not offer is added as the last item, under its
        // name. Without it the picker would have no item for the current choice.
        QTest::newRow("unsupported gets an item") << "ko_KR" << "Korean (South Korea)";
        QTest::newRow("unknown shows its identifier") << "xx_YY" << "xx_YY";
    }
    void dictateInKeepsAnUnsupportedChoice() {
        QFETCH(QString, stored);
        QFETCH(QString, lastItem);
        SettingsRig rig;
        rig.shell.prefs->setLocaleID(stored);
        LanguageSettings& languages = *rig.model->languages();
        languages.appeared();
        const QStringList items = optionTexts(languages, QStringLiteral("Dictate in"));
        QCOMPARE(items.last(), lastItem);
        // For en_US the current item is the engine's own; for ko_KR and xx_YY it is the added one
        // at the end.
        QCOMPARE(items.value(rowValue(languages, QStringLiteral("Dictate in"), FormSection::CurrentRole).toInt()),
                 rig.supportedLanguages.contains(stored) ? QStringLiteral("English (United States)") : lastItem);
        // Showing the tab must not replace a choice it does not support. Only the pick below may
        // change it.
        QCOMPARE(rig.shell.prefs->localeID(), stored);
        // Item 0 is the engine's first supported language even when an extra item was added, since
        // that one goes to the end.
        choose(languages, QStringLiteral("Dictate in"), 0);
        QCOMPARE(rig.shell.prefs->localeID(), rig.supportedLanguages.first());
    }

    void accessLog_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QStringList>("clients");
        QStringList newest;
        // The 30 lines are numbered 0 to 29 and the log shows 12, so 29 down to 18 are expected
        // and the 18 older ones are left out.
        for (int i = 29; i >= 18; --i)
            newest << QStringLiteral("client %1").arg(i);
        QTest::newRow("30 lines: the 12 newest, newest first") << 30 << newest;
        QTest::newRow("none") << 0 << QStringList{};
    }
    void accessLog() {
        QFETCH(int, lines);
        QFETCH(QStringList, clients);
        SettingsRig rig;
        QByteArray log;
        // Lines are written oldest first, as a log grows, so the model has to turn them round. The
        // minute is padded to two digits, 5 giving 14:05, because the date would not be valid
        // otherwise.
        for (int i = 0; i < lines; ++i)
            log += QStringLiteral(R"({"date":"2026-03-12T14:%1:00Z","client":"client %2","tool":"search_library","detail":"q"})")
                       .arg(i, 2, 10, QLatin1Char('0'))
                       .arg(i)
                       .toUtf8() +
                   '\n';
        // With no lines no file is made, which also tests that a missing log reads as empty.
        if (lines > 0)
            writeFile(mcpLogPath(rig.libraryFolder()), log);
        IntegrationSettings& integrations = *rig.model->integrations();
        integrations.appeared();
        AccessLogModel& model = *integrations.log();
        QCOMPARE(logClients(model), clients);
        QCOMPARE(model.empty(), clients.isEmpty());
        integrations.clearLog();
        QVERIFY(model.empty());
        // Clearing takes the file away and not just the rows, so the old requests do not come back
        // when the tab is shown again.
        QVERIFY(!QFile::exists(mcpLogPath(rig.libraryFolder())));
    }

    // While the tab shows, requests show as they are logged, from the first one on; another tab stops
    // the following, and showing the tab again reads what came meanwhile.
    void accessLogIsFollowedWhileShown() {
        SettingsRig rig;
        const QString path = mcpLogPath(rig.libraryFolder());
        // The log does not exist yet when following starts, so the model has to notice a file
        // being created as well as one that grows.
        QVERIFY(!QFile::exists(path));
        // Opening for appending creates the file on the first call. The number %1 stands in both
        // the minute and the client name, so append(1) logs "client 01" at 14:01.
        const auto append = [&path](int i) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
            file.write(QStringLiteral(R"({"date":"2026-03-12T14:%1:00Z","client":"client %1","tool":"list_recent","detail":""})"
                                      "\n")
                           .arg(i, 2, 10, QLatin1Char('0'))
                           .toUtf8());
        };
        rig.model->setCurrentTab(SettingsModel::integrationsTab);
        AccessLogModel& log = *rig.model->integrations()->log();
        QVERIFY(log.empty());
        append(1);
        // The new line is noticed some time after it is written, so the comparison is repeated
        // until it holds or time runs out.
        QTRY_COMPARE(logClients(log), QStringList{"client 01"});
        append(2);
        QTRY_COMPARE(logClients(log), (QStringList{"client 02", "client 01"}));

        rig.model->setCurrentTab(SettingsModel::generalTab);
        append(3);
        // That nothing happens cannot be waited for with a retry, which would pass at once. The
        // pause gives a model that still followed the file time to show the third line.
        QTest::qWait(600);
        QCOMPARE(logClients(log), (QStringList{"client 02", "client 01"}));
        rig.model->setCurrentTab(SettingsModel::integrationsTab);
        // Here the comparison is immediate: showing the tab must read the log before it returns,
        // not at the next notice of a change.
        QCOMPARE(logClients(log), (QStringList{"client 03", "client 02", "client 01"}));
    }

    void logLineWithAnUnreadableDate() {
        SettingsRig rig;
        writeFile(mcpLogPath(rig.libraryFolder()),
                  R"({"date":"yesterday","tool":"list_recent","detail":"<b>any</b>"})"
                  "\n");
        IntegrationSettings& integrations = *rig.model->integrations();
        integrations.appeared();
        AccessLogModel& model = *integrations.log();
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex row = model.index(0);
        QCOMPARE(model.data(row, AccessLogModel::ClientRole).toString(), QStringLiteral("AI app"));
        QCOMPARE(model.data(row, AccessLogModel::DetailRole).toString(), QStringLiteral("<b>any</b>"));
        // The expected text is made by the same function, so the test checks which date is used
        // and not how a time is written.
        QCOMPARE(model.data(row, AccessLogModel::TimeRole).toString(),
                 AccessLogModel::timeText(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)));
    }

    void copyLabels_data() {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<bool>("json"); // what the clipboard holds
        QTest::newRow("command") << QStringList{IntegrationSettings::cliTitle} << IntegrationSettings::cliTitle << false;
        // Only one button is marked as copied at a time. After the second press the mark has moved
        // to the JSON title and the clipboard holds the JSON in place of the command.
        QTest::newRow("then JSON swaps")
            << QStringList{IntegrationSettings::cliTitle, IntegrationSettings::jsonTitle} << IntegrationSettings::jsonTitle
            << true;
        QTest::newRow("unknown title copies nothing") << QStringList{"Other"} << QString() << false;
    }
    void copyLabels() {
        QFETCH(QStringList, presses);
        QFETCH(QString, copied);
        QFETCH(bool, json);
        SettingsRig rig;
        IntegrationSettings& integrations = *rig.model->integrations();
        for (const QString& title : presses)
            integrations.copy(title);
        QCOMPARE(integrations.copied(), copied);
        // The pasteboard holds a list of items that is empty until something is copied, so the
        // first item is read only when there is one.
        const QString clipboard = rig.shell.pasteboard.content.isEmpty()
                                      ? QString()
                                      : QString::fromUtf8(rig.shell.pasteboard.content[0].value("text/plain"));
        QCOMPARE(clipboard, copied.isEmpty() ? QString() : json ? integrations.jsonSnippet() : integrations.cliCommand());
        // The path stands in single quotes so that a shell takes it as one word, even with spaces
        // in it.
        QCOMPARE(integrations.cliCommand(), "claude mcp add talvo -- '" + rig.serverPath() + "'");
    }

    void switches_data() {
        QTest::addColumn<QByteArray>("file"); // empty: none
        QTest::addColumn<bool>("shownOn");
        QTest::addColumn<QByteArray>("afterOpening"); // empty: none
        // No file means that the user has not chosen yet: all switches are on, and opening the tab
        // writes them down.
        QTest::newRow("missing: all on, written")
            << QByteArray() << true
            << QByteArray(R"({"enabled":true,"meetings":true,"notes":true,"files":true,"dictations":true})");
        // Damage is treated differently from absence. Nothing is shared, and the bytes stay as
        // they were until the user changes a switch.
        QTest::newRow("damaged: all off, left as it is") << QByteArray("{\"enabled\": tru") << false
                                                          << QByteArray("{\"enabled\": tru");
        // One member alone is not filled up with defaults, even though it says enabled: the whole
        // file counts as damaged and all switches read off.
        QTest::newRow("a member missing is damaged") << QByteArray(R"({"enabled":true})") << false
                                                     << QByteArray(R"({"enabled":true})");
    }
    void switches() {
        QFETCH(QByteArray, file);
        QFETCH(bool, shownOn);
        QFETCH(QByteArray, afterOpening);
        SettingsRig rig;
        const QString path = mcpSwitchesPath(rig.libraryFolder());
        // The rig may already have made the file, so it is removed for the row that needs none.
        // The rebuild below then makes the settings read what this test put there.
        QFile::remove(path);
        if (!file.isEmpty())
            writeFile(path, file);
        rig.rebuild();
        IntegrationSettings& integrations = *rig.model->integrations();
        integrations.appeared();
        const QString main = QStringLiteral("Let AI apps read my Talvo library");
        QCOMPARE(checked(integrations, main), shownOn);
        QCOMPARE(shown(integrations, QStringLiteral("mcpKinds")), shownOn);
        for (const QVariant& kind : integrations.kinds())
            QCOMPARE(kind.toMap().value("on").toBool(), shownOn);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), afterOpening);
        // The same QFile is opened again near the end, and opening one that is still open fails.
        written.close();

        // The main switch hides the kinds and keeps them; the file is written as soon as a switch changes.
        setChecked(integrations, main, true);
        // One kind is changed while the main switch is on, and the main switch then goes off and
        // on. The kind must come back as off, not with the value it had at first.
        integrations.setKind(QStringLiteral("notes"), false);
        setChecked(integrations, main, false);
        QVERIFY(!shown(integrations, QStringLiteral("mcpKinds")));
        setChecked(integrations, main, true);
        QVERIFY(shown(integrations, QStringLiteral("mcpKinds")));
        // The members are the main switch, meetings, notes, files and dictations. Notes was
        // switched off and the main switch on; the other three keep what the file gave, so a
        // damaged file ends as true, false, false, false, false.
        const MCPSwitches expected{true, shownOn, false, shownOn, shownOn};
        QCOMPARE(rig.access->settings(), expected);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), encodeMCPSwitches(expected));
    }

    void serverAndWidgetsPrograms_data() {
        QTest::addColumn<bool>("serverThere");
        QTest::addColumn<bool>("widgetsThere");
        QTest::addColumn<QString>("message");
        QTest::newRow("both there") << true << true << QString();
        QTest::newRow("neither there") << false << false << "talvo-widgets was not found beside talvo.";
    }
    void serverAndWidgetsPrograms() {
        QFETCH(bool, serverThere);
        QFETCH(bool, widgetsThere);
        QFETCH(QString, message);
        SettingsRig rig;
        if (!serverThere)
            QFile::remove(rig.serverPath());
        if (widgetsThere) {
            writeFile(rig.widgetsProgram, "#!/bin/sh\n");
            // The file gets the right to be run, as a real program has, and not only to be read.
            QFile::setPermissions(rig.widgetsProgram, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // The programs are put in place or removed first, and the model is then made anew so that
        // it looks for them in this state.
        rig.rebuild();
        IntegrationSettings& integrations = *rig.model->integrations();
        // The message about the missing server is its own key, so a change of its wording has to
        // be made here as well.
        QCOMPARE(shown(integrations, QStringLiteral("talvo-mcp was not found beside talvo.")), !serverThere);
        // Both blocks name the path either way.
        QVERIFY(integrations.jsonSnippet().contains(rig.serverPath()));
        const auto [section, row] = integrations.row(QStringLiteral("addWidget"));
        section->press(row, 0);
        QCOMPARE(shown(integrations, QStringLiteral("widgetsMessage")), !message.isEmpty());
        QCOMPARE(text(integrations, QStringLiteral("widgetsMessage")), message);
        // One press does one of two things: it starts the program with --add and shows no message,
        // or it starts nothing and says what is missing. The rig only notes the start.
        QCOMPARE(rig.started.size(), widgetsThere ? 1 : 0);
        if (widgetsThere)
            QCOMPARE(rig.started[0].arguments, QStringList{"--add"});
    }

    // What do-not-disturb does has a switch each on the Integrations tab: each writes its own setting,
    // and leaves the other two as they are.
    void doNotDisturbSwitches_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::newRow("offer") << "Offer to record" << "focusOfferToRecord";
        QTest::newRow("start") << "Start recording automatically" << "focusStartAutomatically";
        QTest::newRow("mute") << "Mute dictation sounds" << "focusMuteSounds";
    }
    void doNotDisturbSwitches() {
        QFETCH(QString, label);
        QFETCH(QString, key);
        SettingsRig rig;
        Prefs& prefs = *rig.shell.prefs;
        IntegrationSettings& integrations = *rig.model->integrations();
        // The three values are read from the preferences on each call, so one lambda serves before
        // and after every change.
        const auto all = [&prefs] {
            return QList<bool>{prefs.focusOfferToRecord(), prefs.focusStartAutomatically(), prefs.focusMuteSounds()};
        };
        QCOMPARE(all(), (QList<bool>{false, false, false}));
        QVERIFY(!checked(integrations, label));
        setChecked(integrations, label, true);
        QVERIFY(checked(integrations, label));
        // Exactly one of the three is on after one switch was used. With the check of the stored
        // key below, this shows that it was the right one and that the other two stayed off.
        QCOMPARE(all().count(true), 1);
        QCOMPARE(rig.shell.defaults->storedValue(key), QVariant(true));
        // The others, switched on too, stay on when this one goes off.
        for (const QString& other : {u"Offer to record"_qs, u"Start recording automatically"_qs, u"Mute dictation sounds"_qs})
            setChecked(integrations, other, true);
        setChecked(integrations, label, false);
        QCOMPARE(rig.shell.defaults->storedValue(key), QVariant(false));
        // All three were on, so two must remain after one goes off.
        QCOMPARE(all().count(true), 2);
        QVERIFY(!checked(integrations, label));
    }

    void notificationSettingsButton_data() {
        QTest::addColumn<bool>("known");
        QTest::newRow("known desktop") << true;
        QTest::newRow("unknown desktop") << false;
    }
    void notificationSettingsButton() {
        QFETCH(bool, known);
        SettingsRig rig;
        // Only a known desktop gets a command. Otherwise the rig's value stays unset, and the
        // rebuild below makes a tab that has nothing to start.
        if (known)
            rig.notificationSettings = IntegrationSettings::Command{"gnome-control-center", {"notifications"}};
        rig.rebuild();
        IntegrationSettings& integrations = *rig.model->integrations();
        QCOMPARE(shown(integrations, QStringLiteral("notificationSettings")), known);
        // The row is there even when it is hidden, so it can be pressed in both cases. Without a
        // command the press must do nothing.
        const auto [section, row] = integrations.row(QStringLiteral("notificationSettings"));
        section->press(row, 0);
        QCOMPARE(rig.started.size(), known ? 1 : 0);
    }

    void permissionRows_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("trusted"); // accessibility as the desktop answers now
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<int>("tab");
        // Access was granted after the rows were last read. The request must ask the desktop again
        // and open nothing, since there is nothing left to allow.
        QTest::newRow("accessibility already trusted opens nothing") << 1 << true << QStringList{} << 5;
        QTest::newRow("accessibility missing opens its settings")
            << 1 << false << QStringList{Permissions::privacyPaneBase + "Privacy_Accessibility"} << 5;
        // Speech recognition depends on an installed model and not on a desktop setting, so its
        // button changes to the Languages tab, number 2, and opens no settings page.
        QTest::newRow("speech leads to the model picker") << 2 << false << QStringList{} << 2;
        QTest::newRow("system audio missing opens the sound settings")
            << 3 << false << QStringList{Permissions::privacyPaneBase + "Privacy_ScreenCapture"} << 5;
    }
    void permissionRows() {
        QFETCH(int, row);
        QFETCH(bool, trusted);
        QFETCH(QStringList, opened);
        QFETCH(int, tab);
        SettingsRig rig;
        FakePermissionProbe& probe = rig.shell.probe;
        probe.accessibility = false;
        probe.speech = PermissionProbe::Status::denied;
        probe.screen = false;
        // This makes the rows start from the missing permissions set above, whatever the rig had
        // before.
        rig.shell.permissions->refreshPermissions();
        rig.model->setCurrentTab(SettingsModel::permissionsTab);
        PermissionRowsModel& rows = *rig.model->permissions()->rows();
        QStringList titles;
        for (int i = 0; i < rows.rowCount(); ++i)
            titles << rows.data(rows.index(i), PermissionRowsModel::TitleRole).toString();
        QCOMPARE(titles, (QStringList{"Microphone", "Accessibility", "Speech Recognition", "System Audio Recording"}));
        QVERIFY(!rows.data(rows.index(row), PermissionRowsModel::GrantedRole).toBool());
        // The probe changes without a refresh, so the rows still show the old answer when the
        // request comes. The last check of the test sees that the request brought the row up to
        // date.
        probe.accessibility = trusted;
        probe.opened.clear();
        rows.request(row);
        QCOMPARE(probe.opened, opened);
        QCOMPARE(rig.model->currentTab(), tab);
        QCOMPARE(rows.data(rows.index(1), PermissionRowsModel::GrantedRole).toBool(), trusted);
    }

    // Where the desktop says what keeps keys from being watched or typed (a Wayland session), the row
    // says that and its fix instead of why the permission is needed, and follows it as it changes.
    void accessibilityRowSaysWhatFails() {
        SettingsRig rig;
        FakePermissionProbe& probe = rig.shell.probe;
        probe.accessibility = false;
        probe.problem = QStringLiteral("Talvo may not type into other apps yet. Press Allow.");
        rig.shell.permissions->refreshPermissions();
        PermissionRowsModel& rows = *rig.model->permissions()->rows();
        const QModelIndex row = rows.index(1);
        QCOMPARE(rows.data(row, PermissionRowsModel::DetailRole).toString(), probe.problem);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        probe.problem = QStringLiteral("The desktop is asking. Allow Talvo's request in its dialog.");
        // The poll is run by hand, so the test does not wait for a timer.
        rig.shell.permissions->pollTick();
        QVERIFY(changed.count() >= 1);
        // The third argument of dataChanged lists the roles that changed. A view may refresh only
        // those, so leaving the detail out would keep the old text on screen.
        QVERIFY(changed.last().at(2).value<QList<int>>().contains(PermissionRowsModel::DetailRole));
        QCOMPARE(rows.data(row, PermissionRowsModel::DetailRole).toString(), probe.problem);
        // The problem text stays set on the probe. Once access is there the row must ignore it and
        // give the usual reason for the permission again.
        probe.accessibility = true;
        rig.shell.permissions->pollTick();
        QVERIFY(rows.data(row, PermissionRowsModel::GrantedRole).toBool());
        QCOMPARE(rows.data(row, PermissionRowsModel::DetailRole).toString(),
                 QStringLiteral("To notice the dictation key and type into other apps."));
    }

    // "Allow" on Accessibility where the desktop has no settings page for it: the row says what to do,
    // until access is there.
    void accessibilityWithoutASettingsPageSaysWhatToDo() {
        SettingsRig rig;
        FakePermissionProbe& probe = rig.shell.probe;
        probe.accessibility = false;
        probe.settingsPages = false;
        rig.shell.permissions->refreshPermissions();
        PermissionRowsModel& rows = *rig.model->permissions()->rows();
        const QModelIndex accessibility = rows.index(1);
        // The hint answers a press: before one the row has none, even though the permission is
        // already missing.
        QCOMPARE(rows.data(accessibility, PermissionRowsModel::HintRole).toString(), QString());
        rows.request(1);
        // No page exists to open, so the press must not try one. The hint takes its place, and the
        // button does not seem dead.
        QVERIFY(probe.opened.isEmpty());
        const QString hint = rows.data(accessibility, PermissionRowsModel::HintRole).toString();
        QVERIFY2(hint.contains(u"X11"_qs), qPrintable(hint));
        // The other rows say nothing.
        QCOMPARE(rows.data(rows.index(0), PermissionRowsModel::HintRole).toString(), QString());
        probe.accessibility = true;
        // The poll sees the grant and the hint goes with it, without another press.
        rig.shell.permissions->pollTick();
        QVERIFY(rows.data(accessibility, PermissionRowsModel::GrantedRole).toBool());
        QCOMPARE(rows.data(accessibility, PermissionRowsModel::HintRole).toString(), QString());
    }

    void aGrantSeenByThePollTurnsTheRowGreen() {
        SettingsRig rig;
        rig.shell.probe.screen = false;
        rig.shell.permissions->refreshPermissions();
        PermissionRowsModel& rows = *rig.model->permissions()->rows();
        const QModelIndex audio = rows.index(3);
        QVERIFY(!rows.data(audio, PermissionRowsModel::GrantedRole).toBool());
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        rig.shell.probe.screen = true;
        rig.shell.permissions->pollTick();
        // Only the system audio row may be announced, and once. The check on the index below fails
        // if another row, or a range starting elsewhere, was sent.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>(), audio);
        QVERIFY(rows.data(audio, PermissionRowsModel::GrantedRole).toBool());
        // The tab reads the states again when it appears, without waiting for the poll.
        rig.shell.probe.screen = false;
        // No poll runs between the change and this line, so the row can be up to date only if
        // showing the tab reads the permissions itself.
        rig.model->setCurrentTab(SettingsModel::permissionsTab);
        QVERIFY(!rows.data(audio, PermissionRowsModel::GrantedRole).toBool());
    }
};

// This makes the application and runs the test's slots. Unlike the recordings test's own main, it
// sets no platform, renderer or locale, so these come from the surroundings the test is run in.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
