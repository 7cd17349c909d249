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
    }
}
