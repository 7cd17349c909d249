import QtQuick
import QtTest
import Talvo.Kit
import Talvo.Shell
import Talvo.History

Item {
    id: top
    width: 1026
    height: 800

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: HistoryPage {
            model: rig.history
            shell: rig.shell
        }
    }

    TestCase {
        name: "History"
        when: windowShown

        function initTestCase() {
            rig.addHistoryExamples()
            top.Window.window.requestActivate()
            tryVerify(function() { return top.Window.active })
        }

        // A fresh page for every test, as the window builds one whenever the section is shown.
        function init() {
            loader.active = false
            loader.active = true
            waitForRendering(loader.item)
            mouseMove(top, 1, 1)
        }

        function list() { return findChild(loader.item, "historyList") }
        function row(i) {
            list().positionViewAtIndex(i, ListView.Contain)
            wait(0)
            return list().itemAtIndex(i)
        }

        // Expands row `i` and waits until its block is laid out, so clicks land on its buttons.
        function expand(i) {
            rig.history.toggle(i)
            const block = findChild(row(i), "expandedBlock").item
            verify(block !== null)
            waitForItemPolished(block)
            waitForRendering(list())
            return block
        }

        function test_clickExpandsOneRowAtATime() {
            mouseClick(findChild(row(3), "rowArea"), 200, 20)
            verify(row(3).expanded)
            verify(findChild(row(3), "expandedBlock").item !== null)
            mouseClick(findChild(row(4), "rowArea"), 200, 20)
            verify(!row(3).expanded)
            verify(row(4).expanded)
            mouseClick(findChild(row(4), "rowArea"), 200, 20)
            verify(!row(4).expanded)
        }

        // The text before clean-up and its copy button show only where the clean-up changed something.
        function test_beforeCleanUpOnlyWhereItDiffers() {
            const block = expand(0)
            verify(findChild(block, "beforeCleanUp").visible)
            verify(findChild(block, "copyOriginal").visible)
            mouseClick(findChild(block, "copyOriginal"))
            compare(rig.toastMessage(), "Original copied")
            compare(rig.clipboard, row(0).rawText)
            mouseClick(findChild(block, "copyText"))
            compare(rig.toastMessage(), "Copied")
            compare(rig.clipboard, row(0).text)

            const other = expand(1)
            verify(!findChild(other, "beforeCleanUp").visible)
            verify(!findChild(other, "copyOriginal").visible)
            verify(findChild(other, "showInFileManager").visible)
            mouseClick(findChild(other, "showInFileManager"))
            compare(rig.shownFiles().length, 1)
        }

        function test_keyboard() {
            const view = list()
            view.forceActiveFocus(Qt.TabFocusReason)
            compare(view.currentIndex, 0)
            verify(row(0).focused)
            compare(findChild(row(0), "quickActions").opacity, 1) // shown while the row has the focus
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(view.currentIndex, 2)
            keyClick(Qt.Key_Return)
            verify(row(2).expanded)
            keyClick(Qt.Key_Space)
            verify(!row(2).expanded)
            keyClick(Qt.Key_Up)
            compare(view.currentIndex, 1)

            // The Menu key opens the row's menu: the clip's row offers playback, not "Copy Original".
            keyClick(Qt.Key_Menu)
            const menu = findChild(loader.item, "rowMenu")
            tryVerify(function() { return menu.opened })
            verify(findChild(menu, "menuPlay").visible)
            compare(findChild(menu, "menuPlay").text, "Play Audio")
            verify(findChild(menu, "menuCopy").visible)
            verify(!findChild(menu, "menuCopyOriginal").visible)
            verify(findChild(menu, "menuDelete").visible)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !menu.visible })
        }

        // The context menu acts on the dictation it was opened on, also when a new dictation arrives while
        // it is open and every row moves down one.
        function test_menuActsOnItsOwnDictation() {
            const r = row(3)
            const id = r.dictationId.toString().replace(/[{}]/g, "")
            const below = row(4).dictationId.toString().replace(/[{}]/g, "")
            mouseClick(findChild(r, "rowArea"), 200, 20, Qt.RightButton)
            const menu = findChild(loader.item, "rowMenu")
            tryVerify(function() { return menu.opened })
            const arrived = rig.addDictation("Arrived while the menu was open")
            mouseClick(findChild(menu, "menuDelete"))
            tryVerify(function() { return !menu.visible })
            verify(!rig.hasDictation(id), "the dictation the menu was opened on is deleted")
            verify(rig.hasDictation(arrived))
            verify(rig.hasDictation(below))
            verify(rig.hasDictation(row(3).dictationId.toString().replace(/[{}]/g, "")))
            // The rows above the deleted one as they were, for the tests after this one.
            rig.deleteDictation(arrived)
        }

        function test_quickActionsShowUnderThePointer() {
            const r = row(5)
            const actions = findChild(r, "quickActions")
            compare(actions.opacity, 0)
            mouseMove(findChild(r, "rowArea"), 300, 20)
            tryCompare(actions, "opacity", 1)
        }

        function test_rowWithoutClip() {
            const r = row(2) // right-to-left text, no clip
            verify(!r.hasAudio)
            const play = findChild(r, "playButton")
            verify(!play.enabled)
            compare(play.Accessible.description, "No audio for this dictation")
            const block = expand(2)
            verify(findChild(block, "noAudio").visible)
            verify(!findChild(block, "playAudio").visible)
        }

        function test_trashDeletesAtOnce() {
            const before = rig.dictationCount()
            const r = row(6)
            const text = r.text
            mouseMove(findChild(r, "rowArea"), 300, 20)
            mouseClick(findChild(r, "trashButton"))
            compare(rig.dictationCount(), before - 1)
            verify(row(6).text !== text)
            verify(!findChild(loader.item, "clearConfirmation").visible)
        }

        // Opened with a focused dictation, the page expands it and brings it into the middle, once.
        function test_focusedDictation() {
            const id = rig.focusDictation(30)
            init()
            const view = list()
            const r = view.itemAtIndex(30)
            tryVerify(function() { return view.itemAtIndex(30) !== null && view.itemAtIndex(30).expanded })
            compare(rig.focusedDictation(), "00000000-0000-0000-0000-000000000000")
            const item = view.itemAtIndex(30)
            const middle = item.y + item.height / 2 - view.contentY
            verify(middle > view.height * 0.25 && middle < view.height * 0.75, "row at " + middle)
            init()
            compare(rig.history.expandedID.toString(), "{00000000-0000-0000-0000-000000000000}")
        }

        // Last: it empties the library.
        function test_zz_clearAfterConfirmation() {
            const before = rig.dictationCount()
            const dialog = findChild(loader.item, "clearConfirmation")
            mouseClick(findChild(loader.item, "clearButton"))
            tryVerify(function() { return dialog.opened })
            // The harmless choice has the focus, so Space or Return right away deletes nothing.
            verify(findChild(dialog, "cancelClear").activeFocus)
            mouseClick(findChild(dialog, "cancelClear"))
            tryVerify(function() { return !dialog.visible })
            compare(rig.dictationCount(), before)
            mouseClick(findChild(loader.item, "clearButton"))
            tryVerify(function() { return dialog.opened })
            mouseClick(findChild(dialog, "deleteAll"))
            compare(rig.dictationCount(), 0)
            verify(findChild(loader.item, "historyEmpty").visible)
            verify(!findChild(loader.item, "clearButton").enabled)
        }
    }
}
