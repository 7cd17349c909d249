import QtQuick
import QtTest
import Talvo.Kit
import Talvo.Shell
import Talvo.Overview

Item {
    id: top
    width: 1026
    height: 800

    OverviewPage {
        id: page
        anchors.fill: parent
        model: rig.overview
        shell: rig.shell
    }

    TestCase {
        name: "Overview"
        when: windowShown

        function initTestCase() {
            top.Window.window.requestActivate()
            tryVerify(function() { return top.Window.active })
        }

        function init() {
            rig.dragLeave()
            rig.shell.section = "overview"
            top.height = 800
            mouseMove(top, 1, 1)
        }

        function test_tilesAreButtons() {
            const ask = findChild(page, "tile0")
            compare(ask.text, "Ask Talvo")
            mouseClick(ask)
            compare(rig.section(), "ask")

            const transcribe = findChild(page, "tile3")
            const before = rig.filesChosen
            transcribe.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(rig.filesChosen, before + 1)
            keyClick(Qt.Key_Return)
            compare(rig.filesChosen, before + 2)
        }

        function test_pointerOverTheChartShowsADay() {
            const card = findChild(page, "wordsCard")
            const chart = findChild(card, "chartHover")
            const value = findChild(card, "statValue")
            const shownValue = value.text
            mouseMove(chart, 1, chart.height / 2)
            compare(card.hoverIndex, 0)
            compare(value.text, card.dayValues[0])
            verify(findChild(card, "dayText").visible)
            verify(!findChild(card, "deltaPill").visible)
            mouseMove(chart, chart.width - 1, chart.height / 2)
            compare(card.hoverIndex, 13)
            mouseMove(top, 5, 5)
            compare(card.hoverIndex, -1)
            compare(value.text, shownValue)
        }

        function test_keyboardReachesEveryDay() {
            const card = findChild(page, "wordsCard")
            card.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Left)
            compare(card.hoverIndex, 13) // the first press shows today
            for (let i = 0; i < 20; ++i)
                keyClick(Qt.Key_Left)
            compare(card.hoverIndex, 0)
            keyClick(Qt.Key_Right)
            compare(card.hoverIndex, 1)
            compare(findChild(card, "statValue").text, card.dayValues[1])
            keyClick(Qt.Key_Escape)
            compare(card.hoverIndex, -1)

            const streak = findChild(page, "streakCard")
            streak.forceActiveFocus(Qt.TabFocusReason)
            verify(card.hoverIndex === -1)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Left)
            compare(streak.hoverIndex, 12)
            compare(findChild(streak, "streakValue").text, streak.dayValues[12])
        }

        function test_statCardsRouteThroughTheNavigation() {
            mouseClick(findChild(page, "audioCard"))
            compare(rig.section(), "meetings")
            mouseClick(findChild(page, "streakCard"))
            compare(rig.section(), "history")
        }

        function test_cardsOpenSectionsAndItems() {
            const meetings = findChild(page, "meetingsCard")
            mouseClick(findChild(meetings, "cardHeader"))
            compare(rig.section(), "meetings")
            rig.shell.section = "overview"

            const history = findChild(page, "historyCard")
            compare(findChild(history, "countBadge").count, 42)
            const firstRow = findChild(history, "rowTitle")
            verify(firstRow !== null)
            mouseClick(firstRow)
            compare(rig.section(), "history")
            verify(rig.focusedDictation() !== "")
        }

        function test_fillFromHeight640() {
            top.height = 639
            verify(!page.fill)
            verify(findChild(page, "pageScroll").interactive)
            top.height = 640
            verify(page.fill)
            // Tall enough for the stretched cards: nothing to scroll.
            top.height = 1100
            verify(page.fill)
            verify(!findChild(page, "pageScroll").interactive)
            const history = findChild(page, "historyCard")
            verify(history.shownRows > 3)
            compare(rig.overview.history.rowCount(), history.shownRows)
        }

        // Files dragged in from another application: only the files card lights up and takes them; the
        // other cards refuse them rather than pass them to the page behind.
        function test_draggedFilesLightOnlyTheFilesCard_data() {
            return [
                { tag: "files", card: "filesCard", takes: true },
                { tag: "meetings", card: "meetingsCard", takes: false },
                { tag: "notes", card: "notesCard", takes: false },
                { tag: "history", card: "historyCard", takes: false },
            ]
        }

        function test_draggedFilesLightOnlyTheFilesCard(data) {
            // A file with no media extension: the drop is taken, nothing is imported.
            const files = ["file:///tmp/talvo-drop-test/notes.txt"]
            const card = findChild(page, data.card)
            const outline = findChild(card, "dropOutline")
            compare(rig.dragOver(card, card.width / 2, card.height / 2, files), data.takes)
            compare(card.dropTargeted, data.takes)
            compare(outline.visible, data.takes)
            // Over the hero the page takes the drag and the card goes dark.
            verify(rig.dragOver(findChild(page, "hero"), 20, 20, files))
            verify(!card.dropTargeted)
            verify(!outline.visible)
            rig.dragOver(card, 4, 4, files)
            compare(card.dropTargeted, data.takes)
            rig.dragLeave()
            verify(!card.dropTargeted)

            compare(rig.drop(card, card.width / 2, card.height / 2, files), data.takes)
            verify(!card.dropTargeted)
        }

        function test_dragWithoutFilesLightsNothing() {
            const card = findChild(page, "filesCard")
            verify(!rig.dragOver(card, card.width / 2, card.height / 2, []))
            verify(!card.dropTargeted)
            rig.dragLeave()
            // Links from a browser are not files on this computer: the drop is refused.
            verify(!rig.drop(card, card.width / 2, card.height / 2, ["https://example.invalid/a.mp3"]))
            verify(!card.dropTargeted)
        }
    }
}
