// The page of one recording in the window (offscreen): the tag editor's chips and field, the title typed
// key by key, the header's buttons by status, the player bar's keys, and a right-to-left segment aligned
// by its own direction.

#include "fakes/QmlWarnings.h"
#include "fakes/Slowdown.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "recordings/PlaybackTracks.h"
#include "recordings/RecordingPlayer.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/kit/Theme.h"
#include "ui/recordings/RecordingPages.h"
#include "ui/recordings/RecordingPaperModel.h"
#include "ui/shell/ShellWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

#include <functional>

using namespace talvo;

namespace {

// Each test builds a ShellRig on an empty library, stores and selects a recording, then works the
// real window with synthetic keys, clicks and invoked signals. Items are reached by object name,
// so renaming one in the QML breaks the tests that look it up. Results are read on two sides: item
// properties give what the page shows, while the rig's library, page model or player gives what
// was saved, asked or played. A recording has to be complete, its audio file included, before it
// is stored and shown. Recordings are dated from this fixed moment, so they do not depend on the
// day of the run.
const QDateTime rigNow(QDate(2026, 3, 12), QTime(15, 30), QTimeZone::utc());

// A plain recording with no audio, segments, tags or summary: a test adds just what it is about
// before storing it. Each call makes a new id, so two recordings in one library stay apart, as
// longTextsCostWhatIsShown needs.
Recording meetingOf(Recording::Status status) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = RecordingKind::meeting;
    r.title = u"Design review"_qs;
    r.date = rigNow.addSecs(-600);
    r.duration = 4;
    r.status = status;
    return r;
}

// Makes `r` 20 seconds long with one tone track in its folder of the library.
bool giveToneTrack(ShellRig& rig, Recording& r) {
    // Replaces the four seconds of meetingOf with the length of the tone written below, so that
    // the places the player tests go to (5 s and 12 s) lie inside both the recording and its file.
    // A test that wants another duration has to set it after this call.
    r.duration = 20;
    r.audioFiles = {u"mic.m4a"_qs};
    // The folder is named after the id, so the id must be final by now.
    const QString folder = rig.library->recordingsFolder() + u'/' + uuidText(r.id);
    // False when the folder cannot be made or the track cannot be written. An existing folder is
    // no failure, as mkpath succeeds on it. The tests check the result before they show the page.
    return QDir().mkpath(folder) &&
           test::writeToneTrack(folder + u"/mic.m4a"_qs, {u"mic.m4a"_qs, 16000, 1, 20.0, 1000, {true}});
}

// Stores the recording, opens its section, selects it and waits for a frame. Every kind but a note
// goes to the meetings section, so a test of an imported file has to choose its section itself, as
// noSpeechIsSaidForEveryKind does. Null means there was no window or no frame; callers check it,
// since QVERIFY returns without a value and cannot be used in here.
QQuickWindow* showPage(ShellRig& rig, const Recording& r) {
    rig.library->upsertRecording(r);
    rig.appState->setSidebar(r.kind == RecordingKind::note ? SidebarItem::notes : SidebarItem::meetings);
    rig.appState->setSelectedRecording(r.id);
    rig.window->showMainWindow();
    QQuickWindow* window = rig.window->window();
    return window && waitForFirstFrame(*window) ? window : nullptr;
}

// Hidden items are found too: headerButtonsByStatus gets the delete button this way and then
// expects it to be invisible. Being found therefore says nothing about being shown, and the result
// has to be checked for null.
QQuickItem* find(QQuickWindow& window, const char* name) {
    return findItem(window.contentItem(), QString::fromLatin1(name));
}

// Walks the item tree depth first, a parent before its children, and keeps the visible matches.
// The order is that of the tree, not of the screen, so tests that care which item stands higher
// sort the result by its y in the scene. No match gives an empty list; the root must not be null.
QList<QQuickItem*> findAll(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> out;
    // A std::function and not auto, because the lambda calls itself by name.
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == name && item->isVisible())
            out << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return out;
}

// The keys go to the window, which hands them to the item with active focus, so the field must be
// focused first. Text outside Latin-1 cannot be typed this way: toLatin1 turns such a character
// into 0.
void typeText(QQuickWindow& window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(&window, c.toLatin1());
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows for its namesake. Each QFETCH must repeat a column's name and type exactly. A failed check
// returns from the slot at once, so clean-up that must happen belongs in a destructor or scope
// guard.
class TestRecordingPaperView : public QObject {
    Q_OBJECT

private slots:
    void tagsAreAddedAndRemoved() {
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(Recording::Status::ready);
        r.tags = {u"work"_qs};
        QQuickWindow* window = showPage(rig, r);
        QVERIFY(window);
        QList<QQuickItem*> removes = findAll(window->contentItem(), u"removeTag"_qs);
        QCOMPARE(removes.size(), 1);
        QCOMPARE(removes[0]->property("text").toString(), u"Remove tag work"_qs);

        QQuickItem* field = find(*window, "tagField");
        QVERIFY(field);
        field->forceActiveFocus();
        // The marks at both ends are dropped before the tag is stored: "##plan##" becomes "plan".
        typeText(*window, u"##plan##"_qs);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(rig.library->findRecording(r.id)->tags, (QStringList{u"work"_qs, u"plan"_qs}));
        QCOMPARE(field->property("text").toString(), QString());
        // A duplicate adds nothing, and the field still empties.
        typeText(*window, u"work"_qs);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(field->property("text").toString(), QString());
        QCOMPARE(rig.library->findRecording(r.id)->tags.size(), 2);
        // Leaving the field adds nothing.
        typeText(*window, u"draft"_qs);
        // Focus moves away with "draft" still untyped into a tag. The count is checked at once; a
        // tag added later would still be caught by the last comparison, which expects "plan"
        // alone.
        find(*window, "titleField")->forceActiveFocus();
        QCOMPARE(rig.library->findRecording(r.id)->tags.size(), 2);

        // The chips follow the library a moment later, so their number is waited for before one of
        // them is used.
        QTRY_COMPARE(findAll(window->contentItem(), u"removeTag"_qs).size(), 2);
        // Emitting the signal needs no pointer position, so it works wherever the chip was laid
        // out. The first chip in the tree is that of "work", the first tag.
        QVERIFY(QMetaObject::invokeMethod(findAll(window->contentItem(), u"removeTag"_qs)[0], "clicked"));
        QTRY_COMPARE(rig.library->findRecording(r.id)->tags, QStringList{u"plan"_qs});
    }

    // Long texts, and 100,000 tags: the page opens and takes a key in the time of an ordinary one. A
    // note of prose as long as hours of speech is edited whole. A text too long to lay out (megabytes, or
    // a run without a space of tens of thousands of characters) shows its start, cut: a note so long is
    // read-only, as an edit of its start would replace the whole, while a title can still be changed and
    // becomes what the field shows. A segment and a summary show their start; tags past the first
    // hundred are counted.
    void longTextsCostWhatIsShown_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("prose"); // else one run without a space
        QTest::addColumn<bool>("cut");
        // The shift gives 10,485,760 characters. QString keeps two bytes for each, so the text
        // takes about twice that in memory.
        QTest::newRow("title of 10 MB") << u"title"_qs << (10 << 20) << false << true;
        QTest::newRow("note of 1 MB") << u"note"_qs << (1 << 20) << false << true;
        QTest::newRow("note of 1 MB of prose") << u"note"_qs << (1 << 20) << true << true;
        // This row and the 90,000 of prose below belong together: the shorter text is cut and the
        // longer one is not, so the length of an unbroken run counts as well as the length of the
        // whole.
        QTest::newRow("note, a run of 25,000") << u"note"_qs << 25000 << false << true;
        QTest::newRow("note of 90,000 of prose") << u"note"_qs << 90000 << true << false;
        QTest::newRow("segment of 1 MB") << u"segment"_qs << (1 << 20) << false << true;
        QTest::newRow("summary of 1 MB") << u"summary"_qs << (1 << 20) << true << true;
        QTest::newRow("100,000 tags") << u"tags"_qs << 100000 << false << false;
    }
    void longTextsCostWhatIsShown() {
        QFETCH(QString, what);
        QFETCH(int, length);
        QFETCH(bool, prose);
        QFETCH(bool, cut);
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(Recording::Status::ready);
        // The sentence is 49 characters long with its last space, and one more repeat than the
        // division gives makes sure there is enough to truncate. For 90,000: 90000 / 49 is 1836,
        // so 1837 repeats make 90,013 characters, cut to 90,000 below. Changing the sentence means
        // changing the 49.
        QString text = prose
                           ? u"We went over the plan again and agreed on dates. "_qs.repeated(length / 49 + 1)
                           : QString(length, u'w');
        text.truncate(length);
        const char* shownIn = "titleField";
        if (what == u"title") {
            r.title = text;
        } else if (what == u"note") {
            r.kind = RecordingKind::note;
            r.noteText = text;
            shownIn = "noteEditor";
        } else if (what == u"segment") {
            r.segments = {{QUuid::createUuid(), 0, 4, u"Ana"_qs, text}};
            shownIn = "segmentText";
        } else if (what == u"summary") {
            r.summary = text;
            shownIn = "summaryText";
        } else {
            // The number makes every tag different. Equal ones could be dropped as duplicates, and
            // the count of hidden tags below would no longer hold.
            for (int i = 0; i < length; ++i)
                r.tags << u"tag"_qs + QString::number(i);
        }
        // Chosen while the page shows another recording, as a user does: the page's fields change then.
        Recording other = meetingOf(Recording::Status::ready);
        // The same kind keeps both recordings in one section. showPage opens that section for the
        // first, and the long one then needs only to be selected.
        other.kind = r.kind;
        QQuickWindow* window = showPage(rig, other);
        QVERIFY(window);
        QElapsedTimer timer;
        // Started once the window is up with the other recording, so the limit covers storing,
        // selecting and showing the long one, not the start of the window.
        timer.start();
        rig.library->upsertRecording(r);
        rig.appState->setSelectedRecording(r.id);
        QVERIFY(waitForFirstFrame(*window));
        // The limit passes through scaledMs instead of being a bare number, as does the one for
        // the key below.
        QVERIFY2(timer.elapsed() < test::scaledMs(5000), qPrintable(QString::number(timer.elapsed())));
        if (what == u"tags") {
            // 100,000 tags less the 100 with a chip leave 99,900 to be counted. The comma in the
            // expected text is the English grouping, which is why main sets the default locale.
            QCOMPARE(findAll(window->contentItem(), u"removeTag"_qs).size(), 100);
            QQuickItem* more = find(*window, "moreTags");
            QVERIFY(more && more->isVisible());
            QCOMPARE(more->property("text").toString(), u"+99,900 more"_qs);
        } else {
            QQuickItem* shownItem = find(*window, shownIn);
            QVERIFY(shownItem);
            const QString shown = shownItem->property("text").toString();
            if (cut) {
                // At most 20,000 characters of the text and the ellipsis that marks the cut. The
                // check below takes the ellipsis off and requires the rest to be the very
                // beginning of the text.
                QVERIFY2(shown.size() <= 20001 && shown.endsWith(QChar(0x2026)),
                         qPrintable(QString::number(shown.size())));
                QVERIFY(text.startsWith(shown.chopped(1)));
            } else {
                QCOMPARE(shown, text);
            }
        }

        // A key in the title, or in the note when it has one.
        QQuickItem* field = find(*window, what == u"note" ? "noteEditor" : "titleField");
        QVERIFY(field);
        // A cut title stays editable while a cut note does not, so length alone does not decide
        // this.
        const bool readOnly = what == u"note" && cut;
        QCOMPARE(field->property("readOnly").toBool(), readOnly);
        // Read from the field and not taken from the text: for a cut title it ends in the
        // ellipsis, and that is what gets stored with the new character behind it.
        const QString before = field->property("text").toString();
        field->forceActiveFocus();
        timer.restart();
        // With Control, End goes to the end of the whole text. Alone it would stop at the end of
        // the current line, which in a wrapped text is somewhere else, and the character would not
        // land last.
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(window, '!');
        QVERIFY(waitForFirstFrame(*window));
        QVERIFY2(timer.elapsed() < test::scaledMs(1000), qPrintable(QString::number(timer.elapsed())));
        const Recording stored = *rig.library->findRecording(r.id);
        if (what == u"note")
            QCOMPARE(stored.noteText.value_or(QString()), readOnly ? text : text + u'!');
        else
            QCOMPARE(stored.title, before + u'!'); // a title cut becomes what the field showed
        // value(0) gives an empty segment if the list is empty, so the comparison fails with a
        // message instead of reading past the end.
        if (what == u"segment")
            QCOMPARE(stored.segments.value(0).text, text); // the whole is kept
        if (what == u"summary")
            QCOMPARE(stored.summary, text);
    }

    // The title is compared right after a key without waiting, so saving has to happen while the
    // key is handled. A delayed save would fail here.
    void titleIsSavedAtEveryKey() {
        ShellRig rig(fixture::empty);
        QQuickWindow* window = showPage(rig, meetingOf(Recording::Status::ready));
        QVERIFY(window);
        const QUuid id = rig.appState->selectedRecording();
        QQuickItem* title = find(*window, "titleField");
        QVERIFY(title);
        QCOMPARE(title->property("text").toString(), u"Design review"_qs);
        title->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_End);
        QTest::keyClick(window, '!');
        QCOMPARE(rig.library->findRecording(id)->title, u"Design review!"_qs);
        // Return types no line break into a title.
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(rig.library->findRecording(id)->title, u"Design review!"_qs);
        QTest::keyClick(window, 'a', Qt::ControlModifier);
        // Delete is also the page's shortcut for deleting the recording, as the tooltip of its
        // button says. With the title focused it must only remove the selected text.
        QTest::keyClick(window, Qt::Key_Delete);
        QCOMPARE(rig.library->findRecording(id)->title, QString());
        // Nothing the page did asked to delete the recording.
        QVERIFY(!rig.recordings->page(RecordingKind::meeting).asking());

        // A title of 10,000 characters stays editable.
        rig.library->renameRecording(id, QString(10000, u'w'));
        // The rename comes from the library, not from the field, so the field has to pick up the
        // new text although it has the focus. The wait gives it time before the next key.
        QTRY_COMPARE(title->property("text").toString().size(), 10000);
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(window, 'z');
        // 10,000 characters and the one typed: nothing was cut on the way, unlike the title of 10
        // MB above.
        QCOMPARE(rig.library->findRecording(id)->title.size(), 10001);
        QVERIFY(rig.library->findRecording(id)->title.endsWith(u'z'));
    }

    // A title is one line: Tab and Shift+Tab move the focus instead of typing, and a tab or line break
    // put in some other way (a paste) is stored as a space. Escape undoes the edit.
    void titleHoldsOneLine() {
        ShellRig rig(fixture::empty);
        QQuickWindow* window = showPage(rig, meetingOf(Recording::Status::ready));
        QVERIFY(window);
        const QUuid id = rig.appState->selectedRecording();
        QQuickItem* title = find(*window, "titleField");
        QVERIFY(title);
        title->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_End);
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(rig.library->findRecording(id)->title, u"Design review"_qs);
        QCOMPARE(title->property("text").toString(), u"Design review"_qs);
        QVERIFY(!title->hasActiveFocus());
        // Going back gives the field the focus anew, with the title still unchanged. This is the
        // moment Escape returns to at the end of the test.
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(title->hasActiveFocus());
        QCOMPARE(rig.library->findRecording(id)->title, u"Design review"_qs);

        // Calling insert stands in for a paste without touching the clipboard. Position 7 is just
        // before the second word, after "Design" and its space. The tab becomes one space, and the
        // carriage return, line feed and line separator together become one more, not three.
        QVERIFY(QMetaObject::invokeMethod(title, "insert", Q_ARG(int, 7), Q_ARG(QString, u"of\tQ3\r\n\u2028"_qs)));
        QCOMPARE(rig.library->findRecording(id)->title, u"Design of Q3 review"_qs);
        QCOMPARE(title->property("text").toString(), u"Design of Q3 review"_qs);

        // Escape puts back, and saves, the title the field had when it took the focus.
        QTest::keyClick(window, Qt::Key_End);
        // The loop over a string literal also visits its closing zero, which must not be sent as a
        // key; the test inside skips it. Six keys are clicked, the first a space.
        for (const char c : " notes")
            if (c)
                QTest::keyClick(window, c);
        QCOMPARE(rig.library->findRecording(id)->title, u"Design of Q3 review notes"_qs);
        // One Escape takes back both the six typed keys and the insert before them, since both
        // came after the field last took the focus.
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(title->property("text").toString(), u"Design review"_qs);
        QCOMPARE(rig.library->findRecording(id)->title, u"Design review"_qs);
    }

    // The last column is the object name of the item that must be visible in that status. The
    // ready row expects the notice about missing speech because the recording has no segments.
    void headerButtonsByStatus_data() {
        QTest::addColumn<Recording::Status>("status");
        QTest::addColumn<bool>("deletable");
        QTest::addColumn<QString>("shown");
        QTest::newRow("recording") << Recording::Status::recording << false << u"recordingNotice"_qs;
        QTest::newRow("transcribing") << Recording::Status::transcribing << true << u"transcribing"_qs;
        QTest::newRow("failed") << Recording::Status::failed << true << u"failed"_qs;
        QTest::newRow("ready") << Recording::Status::ready << true << u"noSpeech"_qs;
    }
    void headerButtonsByStatus() {
        QFETCH(Recording::Status, status);
        QFETCH(bool, deletable);
        QFETCH(QString, shown);
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(status);
        // Only the name is given; no file is written. The player bar is still expected for a ready
        // recording, so its visibility depends on the status and not on whether the audio can be
        // opened.
        r.audioFiles = {u"mic.m4a"_qs};
        QQuickWindow* window = showPage(rig, r);
        QVERIFY(window);
        QQuickItem* trash = find(*window, "deleteButton");
        QVERIFY(trash);
        QCOMPARE(trash->isVisible(), deletable);
        // ToolTip is an attached property, which QObject::property cannot reach. QQmlProperty
        // resolves it, but needs the item's context to know the type's name.
        QCOMPARE(QQmlProperty(trash, u"ToolTip.text"_qs, qmlContext(trash)).read().toString(),
                 u"Delete (Del)"_qs);
        QVERIFY(find(*window, shown.toLatin1().constData())->isVisible());
        QCOMPARE(find(*window, "playerBar")->isVisible(), status == Recording::Status::ready);
        if (deletable) {
            rig.recordings->page(RecordingKind::meeting).appear();
            QVERIFY(QMetaObject::invokeMethod(trash, "clicked"));
            // The click raises the question and does not delete by itself.
            QVERIFY(rig.recordings->page(RecordingKind::meeting).asking());
        }
    }

    // The note editor holds a voice note's transcript; a meeting's never reaches it, since even hidden it
    // would be laid out as one block (seconds for a long meeting).
    void onlyAVoiceNoteFillsTheNoteEditor_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::addColumn<QString>("editorText");
        // The note text is left unset, so the editor's text has to come from the two segments,
        // joined by one space.
        QTest::newRow("voice note") << RecordingKind::note << u"first words second words"_qs;
        QTest::newRow("meeting") << RecordingKind::meeting << QString();
    }
    void onlyAVoiceNoteFillsTheNoteEditor() {
        QFETCH(RecordingKind, kind);
        QFETCH(QString, editorText);
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(Recording::Status::ready);
        r.kind = kind;
        r.segments = {{QUuid::createUuid(), 0, 1, std::nullopt, u"first words"_qs},
                      {QUuid::createUuid(), 1, 2, std::nullopt, u"second words"_qs}};
        rig.library->upsertRecording(r);
        rig.appState->setSidebar(kind == RecordingKind::note ? SidebarItem::notes : SidebarItem::meetings);
        rig.appState->setSelectedRecording(r.id);
        rig.window->showMainWindow();
        QQuickWindow* window = rig.window->window();
        QVERIFY(window && waitForFirstFrame(*window));
        QQuickItem* editor = find(*window, "noteEditor");
        QVERIFY(editor);
        QCOMPARE(editor->property("text").toString(), editorText);
    }

    // A recording in which no speech was found says so, whatever its kind (a voice note of silence too,
    // whose note is empty).
    void noSpeechIsSaidForEveryKind_data() {
        QTest::addColumn<RecordingKind>("kind");
        QTest::newRow("meeting") << RecordingKind::meeting;
        QTest::newRow("voice note") << RecordingKind::note;
        QTest::newRow("file") << RecordingKind::file;
    }
    void noSpeechIsSaidForEveryKind() {
        QFETCH(RecordingKind, kind);
        // The file kind needs a section that showPage never opens, which is why this test goes
        // through the steps of showing the page itself.
        const SidebarItem section = kind == RecordingKind::note   ? SidebarItem::notes
                                    : kind == RecordingKind::file ? SidebarItem::files
                                                                  : SidebarItem::meetings;
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(Recording::Status::ready);
        r.kind = kind;
        r.title = u"Voice note"_qs;
        // Sets the optional to an empty text, which is not the same as leaving it unset: the note
        // exists and has nothing in it.
        if (kind == RecordingKind::note)
            r.noteText = QString();
        rig.library->upsertRecording(r);
        rig.appState->setSidebar(section);
        rig.appState->setSelectedRecording(r.id);
        rig.window->showMainWindow();
        QQuickWindow* window = rig.window->window();
        QVERIFY(window && waitForFirstFrame(*window));
        QQuickItem* said = find(*window, "noSpeech");
        QVERIFY(said);
        QTRY_VERIFY(said->isVisible());
        QCOMPARE(said->property("text").toString(), u"No speech was found in this recording."_qs);
    }

    void inspectorButtonSwitchesTheColumn() {
        ShellRig rig(fixture::empty);
        QQuickWindow* window = showPage(rig, meetingOf(Recording::Status::ready));
        QVERIFY(window);
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::meeting);
        QQuickItem* button = find(*window, "inspectorButton");
        QVERIFY(button);
        // The text names what a click does next, not the present state. The details are shown at
        // first, so it offers to hide them.
        QCOMPARE(button->property("text").toString(), u"Hide details"_qs);
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QVERIFY(!page.showInspector());
        QCOMPARE(button->property("text").toString(), u"Show details"_qs);
    }

    // Left and Right on the scrubber move five seconds (playing from there), Space plays and pauses.
    void scrubberKeys() {
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(Recording::Status::ready);
        // Before showPage, because the call changes the recording's duration and audio files, and
        // the page works from the stored one.
        QVERIFY(giveToneTrack(rig, r));
        QQuickWindow* window = showPage(rig, r);
        QVERIFY(window);
        RecordingPlayer& player = rig.recordings->page(RecordingKind::meeting).paper()->player();
        QCOMPARE(player.trackCount(), 1);
        QQuickItem* scrubber = find(*window, "scrubber");
        QVERIFY(scrubber);
        scrubber->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Right);
        QVERIFY(player.isPlaying());
        QVERIFY(std::abs(player.trackPositions()[0] - 5.0) < 0.05);
        // One tick of the player passes on the rig's timers before the next key. Left then goes
        // five seconds back from 5, to 0.
        rig.timers.advance(RecordingPlayer::tickInterval);
        QTest::keyClick(window, Qt::Key_Left);
        QVERIFY(std::abs(player.trackPositions()[0] - 0.0) < 0.05);
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(!player.isPlaying());
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(player.isPlaying());
        player.stop();
    }

    // The play button's tooltip names what a click does next: "Pause" while playing, shown or not when
    // the playing starts or stops.
    void playButtonTipFollowsThePlayer() {
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(Recording::Status::ready);
        QVERIFY(giveToneTrack(rig, r));
        QQuickWindow* window = showPage(rig, r);
        QVERIFY(window);
        RecordingPlayer& player = rig.recordings->page(RecordingKind::meeting).paper()->player();
        QQuickItem* button = find(*window, "playButton");
        QVERIFY(button);
        // Mouse events take window coordinates, and the button's own start at its corner, so its
        // middle is mapped to the scene.
        const QPoint centre =
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        // The pointer has to rest on the button for its tooltip to open. It stays there during the
        // clicks, so the tip must change its text without a new hover.
        QTest::mouseMove(window, centre);
        // The attached tooltip is one popup shared by the controls, so its text counts only while
        // it is visible; otherwise the result is empty. It opens and changes with a delay, hence
        // the waiting comparisons below.
        const auto shownTip = [&] {
            QObject* popup =
                QQmlProperty(button, u"ToolTip.toolTip"_qs, qmlContext(button)).read().value<QObject*>();
            return popup && popup->property("visible").toBool() ? popup->property("text").toString()
                                                                : QString();
        };
        QTRY_COMPARE(shownTip(), u"Play"_qs);
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        QVERIFY(player.isPlaying());
        QTRY_COMPARE(shownTip(), u"Pause"_qs);
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        QVERIFY(!player.isPlaying());
        QTRY_COMPARE(shownTip(), u"Play"_qs);
        player.stop();
    }

    // A segment's time plays from its start whether clicked or pressed with a key, and a click leaves the
    // focus where it was; the bookmark mark shows only beside a bookmarked segment.
    void segmentTimePlaysFromItsStart_data() {
        QTest::addColumn<int>("key");
        // 0 is no key used here and stands for the mouse.
        QTest::newRow("click") << 0;
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void segmentTimePlaysFromItsStart() {
        QFETCH(int, key);
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(Recording::Status::ready);
        r.segments = {{QUuid::createUuid(), 0, 4, u"You"_qs, u"Hello."_qs},
                      {QUuid::createUuid(), 12, 16, u"Them"_qs, u"Hi."_qs}};
        // 13 s lies within the second segment, from 12 to 16 s, so exactly one mark is expected,
        // beside that segment's time.
        r.bookmarks = QList<double>{13.0};
        QVERIFY(giveToneTrack(rig, r));
        QQuickWindow* window = showPage(rig, r);
        QVERIFY(window);
        RecordingPlayer& player = rig.recordings->page(RecordingKind::meeting).paper()->player();
        QList<QQuickItem*> times;
        // The assignment is part of the expression that is tried again, so each try searches anew
        // while the list is still making its rows. Searching once before it would compare the same
        // old list until the time runs out.
        QTRY_COMPARE((times = findAll(window->contentItem(), u"playFromHere"_qs)).size(), 2);
        // Sorted from top to bottom, so that index 1 is the later segment whatever order the list
        // made its rows in.
        std::sort(times.begin(), times.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QCOMPARE(times[1]->property("text").toString(), u"0:12"_qs);
        const QList<QQuickItem*> marks = findAll(window->contentItem(), u"bookmarkMark"_qs);
        QCOMPARE(marks.size(), 1);
        QVERIFY(std::abs(marks[0]->mapToScene({0, 0}).y() - times[1]->mapToScene({0, 0}).y()) < 20);
        if (key == 0) {
            QTest::mouseClick(
                window, Qt::LeftButton, {},
                times[1]->mapToScene(QPointF(times[1]->width() / 2, times[1]->height() / 2)).toPoint());
            QVERIFY(!times[1]->hasActiveFocus());
        } else {
            times[1]->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window, Qt::Key(key));
        }
        QTRY_VERIFY(player.isPlaying());
        QVERIFY(std::abs(player.trackPositions()[0] - 12.0) < 0.05);
        player.stop();
    }

    // A ready meeting opens at the top of its page and stays there while the header above the transcript
    // grows (a tag line wraps), without Qt finding a binding loop or a header made within itself.
    void pageOpensAtItsTopAndStaysThere_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("segments");
        QTest::newRow("short title, a few segments") << u"Design review"_qs << 3;
        QString longTitle;
        // The phrase has 19 characters, so eleven repeats give 209, and the row takes the first
        // 200.
        while (longTitle.size() < 200)
            longTitle += u"Quarterly planning "_qs;
        QTest::newRow("a 200-character title, many segments") << longTitle.left(200) << 300;
    }
    void pageOpensAtItsTopAndStaysThere() {
        QFETCH(QString, title);
        QFETCH(int, segments);
        // Made before the rig, so that warnings from loading the QML are collected too. They are
        // compared at the very end, after the header has grown.
        const test::QmlWarnings warnings;
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(Recording::Status::ready);
        r.title = title;
        for (int i = 0; i < segments; ++i)
            r.segments.append(
                {QUuid::createUuid(), 4.0 * i, 4.0 * i + 4, u"You"_qs, u"Segment %1 of the talk."_qs.arg(i)});
        QQuickWindow* window = showPage(rig, r);
        QVERIFY(window);
        QQuickItem* list = find(*window, "transcriptList");
        QQuickItem* line = find(*window, "detailLine");
        QQuickItem* tags = find(*window, "tagEditor");
        QVERIFY(list && line && tags);
        QTRY_VERIFY(!findAll(list, u"segmentText"_qs).isEmpty());
        // The header's first line shows at the top of the view.
        const auto atTop = [&] {
            // Mapped into the list, so scrolling moves the value. Together with atYBeginning it
            // shows that the header really stands at the top: its first line must lie within the
            // first 60 pixels.
            const double y = line->mapToItem(list, QPointF(0, 0)).y();
            return list->property("atYBeginning").toBool() && y >= 0 && y < 60;
        };
        QTRY_VERIFY(atTop());

        const double tagsHeight = tags->height();
        for (int i = 0; i < 30; ++i)
            r.tags << u"topic%1"_qs.arg(i);
        // The same id updates the recording on the open page instead of adding another. Thirty
        // tags do not fit on one line, and the height more than doubling shows that they wrapped.
        rig.library->upsertRecording(r);
        QTRY_VERIFY(tags->height() > 2 * tagsHeight);
        QTRY_VERIFY(atTop());
        QCOMPARE(warnings.lines(), QStringList());
    }

    // Larger desktop text, a meeting past an hour and the narrowest window: the segments' times keep
    // their whole text inside the list, and the player's time never runs into the reading line, which
    // shows whole: beside the player while both fit, else under it.
    void timesAndTheBottomBarFitTheirText_data() {
        // 0 leaves the text size as designed. The other sizes are multiples of 11 points: 16.5 is
        // 1.5 times and 22 twice that. A start of 3725 s reads 1:02:05, which needs more room than
        // 0:05.
        QTest::addColumn<double>("points");
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("playable"); // else the player says so in place of its time
        QTest::newRow("as designed, wide") << 0.0 << 5.0 << 1240 << true;
        QTest::newRow("as designed, past an hour, narrow") << 0.0 << 3725.0 << 1040 << true;
        QTest::newRow("1.5x, wide") << 16.5 << 5.0 << 1240 << true;
        QTest::newRow("1.5x, narrow") << 16.5 << 605.0 << 1040 << true;
        QTest::newRow("2x, past an hour, narrow") << 22.0 << 3725.0 << 1040 << true;
        QTest::newRow("audio that cannot be played, wide") << 0.0 << 5.0 << 1240 << false;
        QTest::newRow("audio that cannot be played, 1.5x narrow") << 16.5 << 5.0 << 1040 << false;
        // The window a 1280x800 screen at scale factor 1.5 holds.
        QTest::newRow("audio that cannot be played, small window") << 0.0 << 5.0 << 837 << false;
        QTest::newRow("small window") << 0.0 << 5.0 << 837 << true;
    }
    void timesAndTheBottomBarFitTheirText() {
        QFETCH(double, points);
        QFETCH(double, start);
        QFETCH(int, windowWidth);
        QFETCH(bool, playable);
        Theme::setDesktopFontPointsForTesting(points);
        // The size is shared by the whole process. The guard puts it back even when a check fails
        // and returns early, so the next row or test does not inherit large text.
        const auto restore = qScopeGuard([] { Theme::setDesktopFontPointsForTesting(0); });
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(Recording::Status::ready);
        QVERIFY(giveToneTrack(rig, r));
        // Empties the file just written, so that it exists but holds no audio. This has to be done
        // before the page opens it.
        if (!playable)
            QFile(rig.library->recordingsFolder() + u'/' + uuidText(r.id) + u"/mic.m4a"_qs).resize(0);
        // Set after giveToneTrack, which made it 20. The segments can start past an hour, and the
        // recording has to reach beyond them.
        r.duration = start + 60;
        // The reading line below counts these words: 5 in the first segment, 3 at the start of the
        // second and 4 times 164, or 656, in the rest, together 664. Any change to the texts
        // changes that line.
        r.segments = {{QUuid::createUuid(), start, start + 4, u"You"_qs, u"Let's start with the budget."_qs},
                      {QUuid::createUuid(), start + 4, start + 9, u"Them"_qs,
                       u"Fine by me. "_qs + QString(u"And more words here. "_qs).repeated(164)}};
        QQuickWindow* window = showPage(rig, r);
        QVERIFY(window);
        // As the program bounds it on a small screen.
        window->setMinimumSize(window->minimumSize().boundedTo(QSize(windowWidth, 700)));
        window->resize(windowWidth, 700);
        QQuickItem* list = find(*window, "transcriptList");
        QVERIFY(list);
        QList<QQuickItem*> times;
        QTRY_COMPARE((times = findAll(list, u"playFromHere"_qs)).size(), 2);
        QTRY_VERIFY(list->width() < windowWidth / 2); // the list column and the inspector stand beside it
        for (QQuickItem* time : times) {
            auto* label = time->property("label").value<QQuickItem*>();
            QVERIFY(label);
            const QRectF inList = time->mapRectToItem(list, QRectF(0, 0, time->width(), time->height()));
            // A time must not start left of the list, and its text must not need more width than
            // the button has. Half a pixel is allowed for rounding.
            QVERIFY2(inList.left() >= 0 && label->implicitWidth() <= time->width() + 0.5,
                     qPrintable(u"%1: %2 wide at %3, its text %4"_qs.arg(time->property("text").toString())
                                    .arg(time->width())
                                    .arg(inList.left())
                                    .arg(label->implicitWidth())));
        }

        QQuickItem* bar = find(*window, "bottomBar");
        QQuickItem* clock = find(*window, playable ? "timeText" : "playerNotice");
        QQuickItem* reading = find(*window, "readingLine");
        QVERIFY(bar && clock && reading);
        QTRY_VERIFY(clock->isVisible() && reading->isVisible());
        QCOMPARE(reading->property("text").toString(), u"664 words · 2 min read"_qs);
        // All the boxes below are in the bar's coordinates, so they can be compared with each
        // other whatever the items' parents are.
        const auto box = [bar](QQuickItem* item) { return item->mapRectToItem(bar, QRectF(0, 0, item->width(), item->height())); };
        QQuickItem* player = find(*window, "playerBar");
        // Two layouts pass: the reading line to the right of the time, or wholly below the player.
        const auto apart = [&] {
            return box(clock).right() <= box(reading).left() || box(reading).top() >= box(player).bottom();
        };
        // What the time (or the notice) paints: its text, whole, within the player.
        const auto painted = [&] {
            QRectF out = box(clock);
            // The text may be wider than its item, so the larger of the two widths counts. The
            // type is tested by name because its class is not part of Qt's public headers.
            for (QQuickItem* item : clock->findChildren<QQuickItem*>())
                if (item->inherits("QQuickText"))
                    out |= item->mapRectToItem(bar, QRectF(0, 0, std::max(item->width(), item->property("contentWidth").toReal()),
                                                           item->height()));
            return out;
        };
        // Tried until the layout settles after the resize. The 1e6 lifts the limit on the right
        // edge when the reading line stands under the player, where the two may overlap sideways.
        // The last two conditions make sure the reading line has its full width and is not
        // shortened.
        QTRY_VERIFY2(apart() && box(player).adjusted(-0.5, -0.5, 0.5, 0.5).contains(painted())
                         && painted().right() <= box(reading).left() + (box(reading).top() >= box(player).bottom() ? 1e6 : 0)
                         && box(reading).right() <= bar->width() && box(reading).bottom() <= bar->height()
                         && reading->width() >= reading->property("implicitWidth").toReal() - 0.5
                         && !reading->property("truncated").toBool(),
                     qPrintable(u"time %1..%2, reading line %3..%4 (%5 of %6 wide) of %7"_qs.arg(box(clock).left())
                                    .arg(box(clock).right()).arg(box(reading).left()).arg(box(reading).right())
                                    .arg(reading->width()).arg(reading->property("implicitWidth").toReal())
                                    .arg(bar->width())));
    }

    void rightToLeftSegmentsAlignByTheirDirection() {
        ShellRig rig(fixture::empty);
        Recording r = meetingOf(Recording::Status::ready);
        r.segments = {{QUuid::createUuid(), 0, 3, u"You"_qs, u"مرحبا بالجميع، لنبدأ."_qs},
                      {QUuid::createUuid(), 3, 6, u"Them"_qs, u"Let's start."_qs}};
        QQuickWindow* window = showPage(rig, r);
        QVERIFY(window);
        QList<QQuickItem*> texts;
        QTRY_COMPARE((texts = findAll(window->contentItem(), u"segmentText"_qs)).size(), 2);
        std::sort(texts.begin(), texts.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        // The effective alignment is what is really used once the direction of the text is taken
        // into account. Both segments are in the same list, so one right and one left shows that
        // each follows its own text.
        QCOMPARE(texts[0]->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
        QCOMPARE(texts[1]->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
    }
};

// The environment has to be set before the application object is made, as Qt chooses its platform
// while constructing it. The ready-made test main would create the application first, so this one
// is written out. The software backend lets the window draw without a graphics card.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("TALVO_NO_MOTION", "1");
    QGuiApplication app(argc, argv);
    // Texts with numbers in them are compared literally, so they must not follow the locale of the
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestRecordingPaperView test;
    // The result is the number of failed tests, so the process ends with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_recordingpaperview.moc"
