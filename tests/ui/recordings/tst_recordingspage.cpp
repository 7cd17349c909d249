// The recordings page in a window (offscreen): keys reach the list only while it has the focus, the
// delete question opens and answers, and rows keep any title on one line beside their meta text.

#include "model/AppState.h"
#include "model/Library.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/mini/MiniRecorderWindow.h"
#include "ui/recordings/RecordingPages.h"
#include "ui/shell/ShellWindow.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

#include <functional>

using namespace talvo;

namespace {

// A fixed instant that recordingOf counts back from, so the order of the rows by date does not
// depend on when the test runs.
const QDateTime rigNow(QDate(2026, 3, 12), QTime(15, 30), QTimeZone::utc());

// The larger minutesAgo is, the older the recording: 3 gives 15:27. The id is new on each call, so
// recordings with equal titles stay apart. A duration of 3725 seconds is 1:02:05, the length the
// row test writes in its meta text.
Recording recordingOf(const QString& title, int minutesAgo) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = RecordingKind::meeting;
    r.title = title;
    r.date = rigNow.addSecs(-60 * minutesAgo);
    r.duration = 3725;
    r.appName = u"Zoom"_qs;
    r.status = Recording::Status::ready;
    return r;
}

// The search starts at the content item, so it covers what the window draws. Callers check the
// pointer first, as an item such as the delete question may not be there yet.
QQuickItem* find(QQuickWindow& window, const char* name) {
    return findItem(window.contentItem(), QString::fromLatin1(name));
}

} // namespace

// Each test builds its own ShellRig, so no recording, selection or open window passes from one to
// the next. Qt Test runs the private slots and calls a slot ending in _data first to get the rows
// for its namesake.
class TestRecordingsPage : public QObject {
    Q_OBJECT

private slots:

    void keysAskOnlyWhileTheListHasFocus() {
        ShellRig rig(fixture::empty);
        QList<QUuid> ids;
        // Meeting 0 is one minute old and Meeting 2 three, so with the newest on top ids has the
        // order of the rows, and Down from ids[0] must reach ids[1].
        for (int i = 0; i < 3; ++i) {
            const Recording r = recordingOf(u"Meeting %1"_qs.arg(i), i + 1);
            rig.library->upsertRecording(r);
            ids << r.id;
        }
        rig.appState->setSidebar(SidebarItem::meetings);
        rig.window->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window));
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::meeting);
        QCOMPARE(rig.appState->selectedRecording(), ids[0]);

        QQuickItem* list = find(window, "recordingsList");
        QVERIFY(list);
        // Key events are sent to the window, which passes them to the item with active focus.
        // Without this line the arrows and Delete would not be sure to reach the list.
        list->forceActiveFocus();
        QTest::keyClick(&window, Qt::Key_Down);
        QCOMPARE(rig.appState->selectedRecording(), ids[1]);
        QTest::keyClick(&window, Qt::Key_Up);
        QCOMPARE(rig.appState->selectedRecording(), ids[0]);
        QTest::keyClick(&window, Qt::Key_Delete);
        QVERIFY(page.asking());
        QQuickItem* dialog = nullptr;
        // The lookup is repeated on every try because the dialog may be made only after the model
        // starts asking; a pointer fetched once could stay null.
        QTRY_VERIFY((dialog = find(window, "deleteQuestion")) && dialog->isVisible());
        QCOMPARE(dialog->property("text").toString(), u"Delete “Meeting 0”?"_qs);
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!page.asking());
        QVERIFY(rig.library->findRecording(ids[0]));

        // In the search field Delete edits the text and asks nothing.
        QQuickItem* search = find(window, "searchField");
        QVERIFY(search);
        QQuickItem* field = nullptr;
        // The search box is a composite, so its inner text field is recognised by having a
        // placeholderText property. An item without that property gives an invalid value and is
        // passed over.
        for (QQuickItem* child : search->findChildren<QQuickItem*>())
            if (child->property("placeholderText").isValid())
                field = child;
        QVERIFY(field);
        field->forceActiveFocus();
        for (const char c : QByteArray("Meeting 2"))
            QTest::keyClick(&window, c);
        QCOMPARE(page.query(), u"Meeting 2"_qs);
        // Home puts the cursor before the M, so Delete has a letter to remove. What is left,
        // "eeting 2", still matches Meeting 2 alone, hence the count of 1 below.
        QTest::keyClick(&window, Qt::Key_Home);
        QTest::keyClick(&window, Qt::Key_Delete);
        QCOMPARE(page.query(), u"eeting 2"_qs);
        QVERIFY(!page.asking());
        QCOMPARE(page.list()->count(), 1);
        // The search hides the selected row, which stays selected.
        QCOMPARE(rig.appState->selectedRecording(), ids[0]);
    }

    void menuKeyOpensTheRowsMenu() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(u"Only one"_qs, 1);
        rig.library->upsertRecording(r);
        rig.appState->setSidebar(SidebarItem::meetings);
        rig.window->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window));
        QQuickItem* list = find(window, "recordingsList");
        QVERIFY(list);
        list->forceActiveFocus();
        QTest::keyClick(&window, Qt::Key_Menu);
        QQuickItem* item = nullptr;
        // A lambda cannot call itself by name, so it goes through a std::function captured by
        // reference. The walk is depth first over visual children and returns null when no visible
        // item has the text.
        const std::function<QQuickItem*(QQuickItem*)> menuItem =
            [&menuItem](QQuickItem* root) -> QQuickItem* {
            if (root->isVisible() && root->property("text").toString() == u"Delete…"_qs)
                return root;
            for (QQuickItem* child : root->childItems())
                if (QQuickItem* found = menuItem(child))
                    return found;
            return nullptr;
        };
        QTRY_VERIFY((item = menuItem(window.contentItem())) != nullptr);
        // Emitting the item's signal by name stands in for a click on it; invokeMethod returns
        // false if the item has no such signal, which fails the test here.
        QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
        QTRY_VERIFY(rig.recordings->page(RecordingKind::meeting).asking());
    }

    // The floating bar is not a window the user opens Talvo with: opening Talvo again while only the bar
    // shows brings the main window.
    void reopeningWhileOnlyTheBarShows() {
        ShellRig rig(fixture::empty);
        rig.startRecording(RecordingKind::note, {0.5f}, 1);
        QVERIFY(rig.mini->window() && rig.mini->window()->isVisible());
        // The bar is on screen and yet does not count as a visible window, which is why reopen has
        // to bring up the main one.
        QVERIFY(!rig.window->hasVisibleWindow());
        rig.appState->reopen();
        QVERIFY(rig.window->window() && rig.window->window()->isVisible());
        rig.stopRecording();
        QVERIFY(!rig.mini->window()->isVisible());
    }

    // Titles of any length, direction or script stay on one line, cut short, and leave the meta text
    // and the badge their room.
    void rowKeepsItsTitleOnOneLine_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("long")
            << QString(u"Quarterly review with the design, research and platform teams "_qs).repeated(3);
        QTest::newRow("right to left")
            << QString(u"מראה את ההחלטה הסופית של הצוות לגבי המיזם "_qs).repeated(3);
        QTest::newRow("newlines")
            << u"first line\nsecond line\nthird line of a very long title indeed, yes"_qs;
        QTest::newRow("emoji") << QString(u"🚀👩‍💻 "_qs).repeated(40);
    }
    void rowKeepsItsTitleOnOneLine() {
        QFETCH(QString, title);
        ShellRig rig(fixture::empty);
        QQmlComponent component(rig.engine.get());
        component.setData("import QtQuick\nimport Talvo.Recordings\nListRow { width: 248 }", QUrl());
        std::unique_ptr<QObject> object(component.create());
        // The row stays owned by this pointer, since setParentItem below sets only the visual
        // parent. It is declared before the window, so the window is destroyed first.
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* row = qobject_cast<QQuickItem*>(object.get());
        row->setProperty("title", title);
        row->setProperty("meta", u"1:02:05 · Zoom"_qs);
        row->setProperty("badge", u"percent"_qs);
        row->setProperty("badgeText", u"42%"_qs);
        // Layouts settle in a window's frame.
        QQuickWindow window;
        window.resize(260, 200);
        row->setParentItem(window.contentItem());
        row->setY(100); // away from the pointer, which would show the trash button instead of the meta text
        QVERIFY(waitForFirstFrame(window));
        QQuickItem* label = nullptr;
        QQuickItem* meta = nullptr;
        // The label is known by its text being exactly the title, so a row that changed the title,
        // for example by replacing newlines, would not be found here.
        for (QQuickItem* child : row->findChildren<QQuickItem*>()) {
            if (child->property("text").toString() == title)
                label = child;
            if (child->objectName() == u"metaText")
                meta = child;
        }
        QVERIFY(label && meta);
        QCOMPARE(label->property("lineCount").toInt(), 1);
        QVERIFY(label->property("truncated").toBool());
        QVERIFY(meta->isVisible());
        // Both boxes are mapped into the row's coordinates, because the two items may have
        // different parents and their own x values could not be compared.
        const QRectF metaBox = meta->mapRectToItem(row, QRectF(0, 0, meta->width(), meta->height()));
        const QRectF labelBox = label->mapRectToItem(row, QRectF(0, 0, label->width(), label->height()));
        QVERIFY2(
            labelBox.right() <= metaBox.left(),
            qPrintable(u"title ends at %1, meta starts at %2"_qs.arg(labelBox.right()).arg(metaBox.left())));
        QVERIFY(metaBox.right() <= row->width());
    }
};

int main(int argc, char** argv) {
    // The platform and the renderer are chosen when the application and its windows are made, so
    // these variables must be set before app. The locale below fixes English texts and formats
    // whatever the machine uses.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("TALVO_NO_MOTION", "1");
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestRecordingsPage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_recordingspage.moc"
