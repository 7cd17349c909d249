#include "app/DamagedFileNotices.h"
#include "app/DialogFileChooser.h"
#include "app/MenuCommands.h"
#include "app/ShellFixture.h"
#include "app/TalvoURL.h"
#include "app/WidgetAlerts.h"
#include "app/launch/LinkActions.h"
#include "fakes/FakeNotifications.h"
#include "model/DamagedFile.h"
#include "platform/Notifications.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <thread>

using namespace talvo;

class TestShell : public QObject {
    Q_OBJECT

private slots:
    // Each file kept aside is told once, in a notification naming it and its copy: those kept aside before
    // anyone listened (while the program started) as soon as the notices exist, later ones from any thread.
    void damagedFilesAreTold() {
        QTemporaryDir dir;
        // Writes a broken JSON file, has it kept aside and returns the copy's path. The fixed UTC
        // time makes the copy's name predictable: Talvo.json becomes
        // Talvo.json.damaged-20260301T120000Z.
        const auto damaged = [&](const QString& name) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write("{,");
            file.close();
            return *keepDamagedFileAside(file.fileName(),
                                         QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
        };
        // Reports of earlier tests go to nobody.
        setDamagedFileListener([](const QString&, const QString&, AsideReason) {});
        // The listener set just before takes the reports still waiting; removing it again makes
        // the next report wait, as it would while the program starts.
        setDamagedFileListener({});
        // Kept aside before any notices exist, so it has to be held until they do.
        const QString startCopy = damaged(u"Talvo.json"_qs);
        // Lives outside the block below, so that its posts can still be counted once the notices
        // are gone.
        FakeNotifications notifications;
        {
            DamagedFileNotices notices(notifications);
            // Waits with the event loop running, because a notice need not be posted by the time
            // the constructor returns.
            QTRY_COMPARE(notifications.posted.size(), std::size_t(1));
            // This reference is last used before the second file is reported, since a further post
            // could move the stored requests; later checks index the list anew.
            const NotificationRequest& first = notifications.posted[0];
            QCOMPARE(first.title, u"Talvo couldn't read “Talvo.json”"_qs);
            QCOMPARE(
                first.body,
                u"It is kept unchanged as “Talvo.json.damaged-20260301T120000Z” in %1, where you can open it."_qs
                    .arg(QDir::toNativeSeparators(dir.path())));
            // The body shows the copy's name and folder for reading, while userInfo carries its
            // full path.
            QCOMPARE(first.userInfo.value(u"damagedFile"_qs).toString(), startCopy);
            QString fromWorker;
            std::thread worker([&] { fromWorker = damaged(u"dictations.json"_qs); });
            // Joining before fromWorker is read makes the worker's write visible here. The notice
            // itself can still come later, through this thread's event loop.
            worker.join();
            QTRY_COMPARE(notifications.posted.size(), std::size_t(2));
            QCOMPARE(notifications.posted[1].title, u"Talvo couldn't read “dictations.json”"_qs);
            QCOMPARE(notifications.posted[1].userInfo.value(u"damagedFile"_qs).toString(), fromWorker);
            // Two files need two identifiers, or their notices could not be told apart.
            QVERIFY(notifications.posted[0].identifier != notifications.posted[1].identifier);
        }
        // The notices are destroyed by now, so this report must not reach the notifications; the
        // short wait gives a stray delivery the chance to show itself.
        damaged(u"snippets.json"_qs);
        QTest::qWait(50);
        QCOMPARE(notifications.posted.size(), std::size_t(2));
        // Leaves no listener behind for the next test. A report may still be waiting, which is why
        // these tests begin by emptying the queue.
        setDamagedFileListener({});
    }

    // A file another program changed, kept aside before Talvo wrote its own, is told as such, with where
    // the other version is.
    void fileChangedElsewhereIsTold() {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"recording.json"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();
        // Reports of earlier tests go to nobody.
        setDamagedFileListener([](const QString&, const QString&, AsideReason) {});
        setDamagedFileListener({});
        FakeNotifications notifications;
        // Here the notices exist before the file is kept aside, so the report takes the direct way
        // and not the waiting one.
        DamagedFileNotices notices(notifications);
        const std::optional<QString> kept =
            keepChangedFileAside(file.fileName(), QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
        // Also fails when nothing was kept, so *kept has a value further down. The name says
        // "changed" where a damaged file's says "damaged".
        QCOMPARE(kept, dir.filePath(u"recording.json.changed-20260301T120000Z"_qs));
        QTRY_COMPARE(notifications.posted.size(), std::size_t(1));
        const NotificationRequest& notice = notifications.posted[0];
        QCOMPARE(notice.title, u"Another program changed “recording.json”"_qs);
        QCOMPARE(notice.body,
                 u"Talvo saved its own changes there and kept the other program's version unchanged as "
                 u"“recording.json.changed-20260301T120000Z” in %1, where you can open it."_qs.arg(
                     QDir::toNativeSeparators(dir.path())));
        // The key is the same as for damaged files, so whoever handles the click finds the copy's
        // path in one place.
        QCOMPARE(notice.userInfo.value(u"damagedFile"_qs).toString(), *kept);
        setDamagedFileListener({});
    }

    // Each row lists the effects in order. "window" means that the window is shown, so a row
    // without it must leave the window alone.
    void links_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("effects");
        const QStringList window{u"window"_qs};
        QTest::newRow("voice note, no window") << u"talvo://note"_qs << QStringList{u"start note"_qs};
        QTest::newRow("meeting, no application") << u"talvo://meeting"_qs << QStringList{u"start meeting"_qs};
        QTest::newRow("stop, whatever runs") << u"talvo://stop"_qs << QStringList{u"stop"_qs};
        QTest::newRow("dictate") << u"talvo://dictate"_qs << QStringList{u"dictate"_qs};
        // The section is chosen before the window is shown, so the window does not appear on the
        // old page first.
        QTest::newRow("history") << u"talvo://history"_qs << QStringList{u"section History"_qs, u"window"_qs};
        QTest::newRow("ask") << u"talvo://ask"_qs << QStringList{u"section Ask Talvo"_qs, u"window"_qs};
        QTest::newRow("open") << u"talvo://open"_qs << window;
        // An action the program does not know still shows the window, but without a "section"
        // effect, so the page stays as it was.
        QTest::newRow("unlisted action keeps the page") << u"talvo://settings"_qs << window;
        QTest::newRow("query and fragment ignored")
            << u"talvo://note?x=1#top"_qs << QStringList{u"start note"_qs};
        // This row and the next differ on purpose: the right scheme with an unknown action shows
        // the window, while a scheme in the wrong case makes the link no business of the program's
        // and does nothing.
        QTest::newRow("action is case-sensitive") << u"talvo://NOTE"_qs << window;
        QTest::newRow("scheme is case-sensitive") << u"TALVO://note"_qs << QStringList{};
        QTest::newRow("no host: talvo:note") << u"talvo:note"_qs << window;
        QTest::newRow("bare scheme with slashes") << u"talvo://"_qs << window;
        QTest::newRow("other scheme") << u"other://note"_qs << QStringList{};
        QTest::newRow("no scheme") << u"note"_qs << QStringList{};
        // The spaces make the whole link invalid, so not even the window is shown, although its
        // beginning reads like a known action.
        QTest::newRow("not a URL") << u"talvo://note with spaces"_qs << QStringList{};
        // The value is percent-decoded before the import: %3A%2F%2F becomes "://", %20 a space,
        // %3F "?" and %3D "=".
        QTest::newRow("transcribe, decoded")
            << u"talvo://transcribe?url=https%3A%2F%2Fexample.com%2Fa%20b%3Fc%3D1"_qs
            << QStringList{u"import link [https://example.com/a b?c=1]"_qs};
        QTest::newRow("transcribe, first url wins")
            << u"talvo://transcribe?x=1&url=first&url=second"_qs << QStringList{u"import link [first]"_qs};
        // The first url item decides even though it has no value, so the second one is not tried.
        QTest::newRow("transcribe, bare url item")
            << u"talvo://transcribe?url&url=second"_qs << QStringList{};
        // An empty value is not a missing one: "?url=" imports an empty link, while the bare
        // "?url" above does nothing.
        QTest::newRow("transcribe, empty value")
            << u"talvo://transcribe?url="_qs << QStringList{u"import link []"_qs};
        QTest::newRow("transcribe, URL is another name") << u"talvo://transcribe?URL=a"_qs << QStringList{};
        QTest::newRow("transcribe, no query") << u"talvo://transcribe"_qs << QStringList{};
        // %zz is not a valid escape, and it makes the link do nothing instead of importing the raw
        // text.
        QTest::newRow("transcribe, bad escape") << u"talvo://transcribe?url=%zz"_qs << QStringList{};
    }
    void links() {
        QFETCH(QString, url);
        QFETCH(QStringList, effects);
        // A new fixture for each row keeps the effects of one link out of the next row's list.
        ShellFixture fx;
        fx.actions.handleURL(url);
        QCOMPARE(fx.effects(), effects);
    }

    // Every link `talvo --help` lists does what its line says: only "open" does what an unknown one does.
    void theLinksTheHelpListsAreHandled() {
        const QList<ManualItem> forms = linkForms();
        // A link added to the help or removed from it has to be counted here as well.
        QCOMPARE(forms.size(), 8);
        for (const ManualItem& form : forms) {
            ShellFixture fx;
            // The copy is needed because replace() changes the string in place. The link put in
            // for LINK is already encoded, as it has to be inside a query.
            fx.actions.handleURL(
                QString(form.term).replace(u"LINK"_qs, u"https%3A%2F%2Fexample.com%2Fa.mp3"_qs));
            if (form.term == u"talvo://open"_qs)
                QCOMPARE(fx.effects(), QStringList{u"window"_qs});
            else
                QVERIFY2(!fx.effects().isEmpty() && fx.effects() != QStringList{u"window"_qs},
                         qPrintable(form.term));
        }
    }

    void splittingKeepsTheCaseAndDropsUserAndPort() {
        const auto parts = splitURL(u"Talvo://us%65r@Note:80/p?q=1#f"_qs);
        // Splitting can fail, so the result is checked before it is dereferenced.
        QVERIFY(parts);
        QCOMPARE(parts->scheme, u"Talvo"_qs);
        QCOMPARE(parts->host, std::optional(u"Note"_qs));
        QCOMPARE(parts->query, std::optional(u"q=1"_qs));
    }

    void aSectionAlreadyShownIsNotChangedAgain() {
        ShellFixture fx;
        fx.appState.setSidebar(SidebarItem::history);
        // Created after the sidebar is set, so that the test's own change is not counted.
        QSignalSpy changes(&fx.appState, &AppState::sidebarChanged);
        fx.actions.handleURL(u"talvo://history"_qs);
        QCOMPARE(changes.count(), 0);
        // The window is still shown: leaving the page alone must not make the link do nothing.
        QCOMPARE(fx.host.shows, 1);
    }

    // The category decides how a response is read: MEETING_STARTED is an offer to record, and an
    // empty one is a notice that may lead to a recording.
    void notificationResponses_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<QStringList>("effects");
        const QString meeting = u"MEETING_STARTED"_qs;
        const QVariantMap zoom{{u"app"_qs, u"Zoom"_qs}};
        QTest::newRow("offer, Record")
            << meeting << u"RECORD"_qs << zoom << QStringList{u"start meeting Zoom"_qs};
        // Clicking the body arrives as "default" and accepts the offer just as Record does;
        // without an app name the meeting starts unnamed.
        QTest::newRow("offer, body clicked")
            << meeting << u"default"_qs << QVariantMap{} << QStringList{u"start meeting"_qs};
        // QVariant would turn 42 into the text "42", so the type has to be checked before the
        // value is used as a name.
        QTest::newRow("offer, app not a string")
            << meeting << u"RECORD"_qs << QVariantMap{{u"app"_qs, 42}} << QStringList{u"start meeting"_qs};
        QTest::newRow("offer, dismissed") << meeting << u"dismiss"_qs << zoom << QStringList{};
        QTest::newRow("offer, other action") << meeting << u"LATER"_qs << zoom << QStringList{};
        // The offer's category wins over the recording in userInfo: a meeting starts and no
        // recording is selected.
        QTest::newRow("offer ignores a recording")
            << meeting << u"RECORD"_qs << QVariantMap{{u"recording"_qs, u"known"_qs}}
            << QStringList{u"start meeting"_qs};
        QTest::newRow("notice, known recording")
            << QString() << u"default"_qs << QVariantMap{{u"recording"_qs, u"known"_qs}}
            << QStringList{u"section Voice Notes"_qs, u"selected"_qs, u"window"_qs};
        QTest::newRow("notice, lower-case id")
            << QString() << u"default"_qs << QVariantMap{{u"recording"_qs, u"known-lower"_qs}}
            << QStringList{u"section Voice Notes"_qs, u"selected"_qs, u"window"_qs};
        // A well-formed id that no longer leads to a recording still shows the window, but selects
        // nothing. A malformed id, in the rows that follow, has no effect at all.
        QTest::newRow("notice, deleted recording")
            << QString() << u"default"_qs << QVariantMap{{u"recording"_qs, u"unknown"_qs}}
            << QStringList{u"window"_qs};
        QTest::newRow("notice, malformed id")
            << QString() << u"default"_qs << QVariantMap{{u"recording"_qs, u"not-a-uuid"_qs}}
            << QStringList{};
        // QUuid itself reads an id in braces, so the handler has to be stricter than QUuid's own
        // parsing.
        QTest::newRow("notice, id in braces")
            << QString() << u"default"_qs << QVariantMap{{u"recording"_qs, u"braces"_qs}} << QStringList{};
        QTest::newRow("notice, no id") << QString() << u"default"_qs << QVariantMap{} << QStringList{};
        QTest::newRow("notice, dismissed")
            << QString() << u"dismiss"_qs << QVariantMap{{u"recording"_qs, u"known"_qs}} << QStringList{};
    }
    void notificationResponses() {
        QFETCH(QString, category);
        QFETCH(QString, action);
        QFETCH(QVariantMap, userInfo);
        QFETCH(QStringList, effects);
        ShellFixture fx;
        const Recording note = fx.storeRecording(RecordingKind::note);
        // Placeholders stand for ids the table cannot spell out.
        const QString known = uuidText(note.id);
        // Ids are created at run time, so the table names them and this map fills them in. The
        // lower-case and braced forms are made from the stored note's own id.
        const QHash<QString, QString> ids{{u"known"_qs, known},
                                          {u"known-lower"_qs, known.toLower()},
                                          {u"unknown"_qs, uuidText(QUuid::createUuid())},
                                          {u"braces"_qs, u'{' + known + u'}'}};
        // Without the check, operator[] would add a recording to the rows meant to have none. Text
        // that is no placeholder, such as "not-a-uuid", falls back to itself.
        if (userInfo.contains(u"recording"_qs))
            userInfo[u"recording"_qs] = ids.value(userInfo.value(u"recording"_qs).toString(),
                                                  userInfo.value(u"recording"_qs).toString());
        fx.actions.handleNotificationResponse({action, u"id"_qs, category, userInfo});
        QCOMPARE(fx.effects(), effects);
        // The effects say that something was selected; this checks which one. Ids are compared as
        // values, so the lower-case row has to select the same note.
        if (effects.contains(u"selected"_qs))
            QCOMPARE(fx.appState.selectedRecording(), note.id);
    }

    // Each row fixes a command's name, visible title, shortcut and effects. An empty shortcut
    // means the command must have none.
    void commands_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QStringList>("effects");
        QTest::newRow("updates") << u"check-for-updates"_qs << u"Check for Updates…"_qs << QString()
                                 << QStringList{u"check for updates"_qs};
        QTest::newRow("quit") << u"quit"_qs << u"Quit Talvo"_qs << u"Ctrl+Q"_qs << QStringList{u"quit"_qs};
        QTest::newRow("ask") << u"ask"_qs << u"Ask Talvo"_qs << u"Ctrl+J"_qs
                             << QStringList{u"section Ask Talvo"_qs, u"window"_qs};
        QTest::newRow("hands-free") << u"toggle-dictation"_qs << u"Start or Stop Hands-free Dictation"_qs
                                    << u"Ctrl+Shift+D"_qs << QStringList{u"dictate"_qs};
        QTest::newRow("meeting") << u"record-meeting"_qs << u"Record Meeting"_qs << u"Ctrl+Shift+R"_qs
                                 << QStringList{u"start meeting"_qs};
        QTest::newRow("note") << u"new-voice-note"_qs << u"New Voice Note"_qs << u"Ctrl+Shift+N"_qs
                              << QStringList{u"start note"_qs};
        QTest::newRow("stop") << u"stop-recording"_qs << u"Stop Recording"_qs << u"Ctrl+."_qs
                              << QStringList{u"stop"_qs};
        QTest::newRow("bookmark") << u"bookmark"_qs << u"Bookmark This Moment"_qs << u"Ctrl+Shift+B"_qs
                                  << QStringList{u"bookmark"_qs};
        QTest::newRow("language") << u"next-language"_qs << u"Next Dictation Language"_qs
                                  << u"Ctrl+Shift+L"_qs << QStringList{u"next language"_qs};
        // The fixture's chooser returns no files unless told to, as after Cancel, so neither an
        // import nor the window may follow.
        QTest::newRow("file, cancelled") << u"transcribe-file"_qs << u"Transcribe File…"_qs << u"Ctrl+O"_qs
                                         << QStringList{u"choose files"_qs};
        // With no link to import the window is still shown, so the command does not seem dead.
        QTest::newRow("clipboard, empty")
            << u"transcribe-clipboard-link"_qs << u"Transcribe Link from Clipboard"_qs << u"Ctrl+Shift+V"_qs
            << QStringList{u"window"_qs};
        const QStringList sections{u"Overview"_qs,
                                   u"History"_qs,
                                   u"Meetings"_qs,
                                   u"Voice Notes"_qs,
                                   u"Files"_qs,
                                   u"Ask Talvo"_qs,
                                   u"Dictionary & Snippets"_qs};
        // Has to stay in step with the sections above, because the loop pairs the two lists by
        // index and derives the shortcuts Ctrl+1 to Ctrl+7 from it.
        const QStringList names{u"show-overview"_qs,  u"show-history"_qs, u"show-meetings"_qs,
                                u"show-notes"_qs,     u"show-files"_qs,   u"show-ask"_qs,
                                u"show-vocabulary"_qs};
        // A new fixture is already on the overview, so choosing it changes nothing and the first
        // row has no effect. Unlike the links, these commands do not list "window".
        for (int i = 0; i < sections.size(); ++i)
            QTest::newRow(qPrintable(names[i]))
                << names[i] << sections[i] << u"Ctrl+%1"_qs.arg(i + 1)
                << (i == 0 ? QStringList{} : QStringList{u"section "_qs + sections[i]});
    }
    void commands() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, shortcut);
        QFETCH(QStringList, effects);
        ShellFixture fx;
        MenuCommands commands(fx.actions);
        QAction* action = commands.action(name);
        QVERIFY(action);
        // In an action's text "&&" is a literal ampersand and a single "&" marks a mnemonic.
        // "Dictionary && Snippets" therefore has to be turned back before it equals the title.
        QCOMPARE(action->text().replace(u"&&"_qs, u"&"_qs), title);
        // The portable form does not depend on the system's language or platform.
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
        QVERIFY(action->isEnabled());
        action->trigger();
        QCOMPARE(fx.effects(), effects);
    }

    void commandGroupsInMenuOrder() {
        ShellFixture fx;
        MenuCommands commands(fx.actions);
        // Turns a group into names, with "-" for a separator, so that the position of the
        // separators is checked as well.
        const auto names = [](const QList<QAction*>& group) {
            QStringList out;
            for (QAction* a : group)
                out << (a->isSeparator() ? u"-"_qs : a->objectName());
            return out;
        };
        QCOMPARE(names(commands.applicationGroup()), (QStringList{u"check-for-updates"_qs, u"quit"_qs}));
        QCOMPARE(names(commands.fileGroup()),
                 (QStringList{u"ask"_qs, u"toggle-dictation"_qs, u"-"_qs, u"record-meeting"_qs,
                              u"new-voice-note"_qs, u"stop-recording"_qs, u"bookmark"_qs, u"-"_qs,
                              u"next-language"_qs, u"-"_qs, u"transcribe-file"_qs,
                              u"transcribe-clipboard-link"_qs}));
        QCOMPARE(names(commands.viewGroup()).size(), 7);
        // Joined in the order application, file, view. names() has to follow the same order, so a
        // new entry must take the same place in its group and in names().
        QStringList all =
            names(commands.applicationGroup()) + names(commands.fileGroup()) + names(commands.viewGroup());
        all.removeAll(u"-"_qs);
        QCOMPARE(MenuCommands::names(), all);
        // An unknown name is reported with false, which lets a caller tell it from a command that
        // was carried out.
        QVERIFY(!commands.trigger(u"no-such-entry"_qs));
    }

    void choosingFilesImportsThemInOrderAndShowsTheWindow() {
        ShellFixture fx;
        // Not in alphabetical order, so sorting on the way to the import would fail the test. The
        // test does not create these files, since the fakes just hand on and record their URLs.
        const QList<QUrl> files{QUrl::fromLocalFile(u"/tmp/b.mov"_qs), QUrl::fromLocalFile(u"/tmp/a.m4a"_qs)};
        fx.chooser.filesToOpen = files;
        fx.actions.chooseFilesToTranscribe();
        // Two files make one import request, not two.
        QCOMPARE(fx.recorder.importedFiles.size(), std::size_t(1));
        QCOMPARE(fx.recorder.importedFiles.front(), files);
        QCOMPARE(fx.host.shows, 1);
        const OpenFilesRequest& request = fx.chooser.openRequests.front();
        QCOMPARE(request.message, u"Choose audio or video files to transcribe"_qs);
        QVERIFY(request.allowsMultiple);
        // The formats share one filter, so the user sees them together without switching between
        // filters.
        QCOMPARE(request.nameFilters.size(), 1);
        for (const char* pattern : {"*.m4a", "*.mp3", "*.wav", "*.aiff", "*.mp4", "*.mov"})
            QVERIFY2(request.nameFilters.first().contains(QLatin1String(pattern)), pattern);
    }

    void aClipboardLinkIsImportedUnchanged() {
        ShellFixture fx;
        // The leading space, the trailing space and the line break are there to show that the
        // shell passes the text on without trimming it.
        fx.pasteboard.copyFromElsewhere({{u"text/plain"_qs, " example.com/talk \n"}});
        fx.actions.transcribeLinkFromClipboard();
        QCOMPARE(fx.effects(), (QStringList{u"import link [ example.com/talk \n]"_qs, u"window"_qs}));
    }

    // The answer is the index of the button in the request's list, not its role. With an empty
    // list the alert offers OK, and the answer is 0.
    void alertsAnswerTheButtonChosen_data() {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("answer");
        QTest::newRow("second of two") << QStringList{u"Download"_qs, u"Later"_qs} << u"Later"_qs << 1;
        QTest::newRow("first of two") << QStringList{u"Download"_qs, u"Later"_qs} << u"Download"_qs << 0;
        QTest::newRow("no buttons: OK") << QStringList{} << u"OK"_qs << 0;
    }
    void alertsAnswerTheButtonChosen() {
        QFETCH(QStringList, buttons);
        QFETCH(QString, click);
        QFETCH(int, answer);
        QString shownText;
        // run() does not return until a button is pressed, so the click is queued first; the timer
        // fires inside the alert's own event loop.
        QTimer::singleShot(0, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // Other top-level widgets may exist, so anything that is not a visible message box
                // is passed over.
                if (!box || !box->isVisible())
                    continue;
                // Read while the alert is open and compared once run() has returned.
                shownText = box->text();
                // Plain text shows "<b>" as typed. Automatic detection could take a file name or a
                // system message for markup.
                QCOMPARE(box->textFormat(), Qt::PlainText);
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == click)
                        button->click();
            }
        });
        WidgetAlerts alerts;
        const int chosen =
            alerts.run({u"Couldn't start <b>recording</b>"_qs, u"The device is busy."_qs, buttons});
        QCOMPARE(chosen, answer);
        QCOMPARE(shownText, u"Couldn't start <b>recording</b>"_qs);
    }

    void theFileDialogAnswersWhatTheUserChose() {
        QTemporaryDir dir;
        // The dialog accepts existing files alone, so both are created first.
        for (const QString& name : {u"a.m4a"_qs, u"b.mp3"_qs}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The user picks both files, then cancels a second time.
        bool accept = true;
        // Reads accept by reference when it runs, so the same function answers the first dialog
        // with OK and the second with Cancel.
        const auto answer = [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                QCOMPARE(dialog->windowTitle(), u"Choose audio or video files to transcribe"_qs);
                QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
                // The folder is set first, because the names selected next are relative to it.
                dialog->setDirectory(dir.path());
                // QFileDialog takes several names in its name field as quoted strings with spaces
                // between them.
                dialog->selectFile(u"\"a.m4a\" \"b.mp3\""_qs);
                // Called by name because QFileDialog's accept() is protected; the meta-object
                // still reaches it as a slot.
                QMetaObject::invokeMethod(dialog, accept ? "accept" : "reject");
            }
        };
        DialogFileChooser chooser;
        OpenFilesRequest request{
            u"Choose audio or video files to transcribe"_qs, {u"Audio (*.m4a *.mp3)"_qs}, true};
        // Queued before the blocking call, as for the alerts, so that the answer runs once the
        // dialog is open.
        QTimer::singleShot(0, this, answer);
        QList<QUrl> chosen = chooser.chooseFilesToOpen(request);
        // The order in which the dialog returns the files is not part of this check, so they are
        // sorted before comparing.
        std::sort(chosen.begin(), chosen.end());
        QCOMPARE(chosen, (QList<QUrl>{QUrl::fromLocalFile(dir.filePath(u"a.m4a"_qs)),
                                      QUrl::fromLocalFile(dir.filePath(u"b.mp3"_qs))}));
        accept = false;
        QTimer::singleShot(0, this, answer);
        // The files are selected this time too, so the empty answer shows that cancelling discards
        // a selection.
        QVERIFY(chooser.chooseFilesToOpen(request).isEmpty());
    }
};

// Needs the full application, not the guiless one, because the tests create actions, message boxes
// and file dialogs.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
