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

    // A card on its own, behind the page, for widths the page does not give.
    StatCard {
        id: loneCard
        z: -1
        text: "Words today"
        value: "1.2k"
        delta: 5
        deltaText: "↗ 11925%"
        series: [1, 2, 3]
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

        // Where the value leaves the trend no room (larger text, a narrow card) the trend is left out; the
        // value's row and the chart stay inside the card's margins at every width.
        function test_trendGivesWayInANarrowCard_data() {
            return [{tag: "narrow", width: 120, shown: false}, {tag: "wide", width: 500, shown: true}]
        }
        function test_trendGivesWayInANarrowCard(data) {
            loneCard.width = data.width
            const pill = findChild(loneCard, "deltaPill")
            tryCompare(pill, "visible", data.shown)
            for (const name of ["statValue", "deltaPill", "chartHover"]) {
                const item = findChild(loneCard, name)
                if (!item.visible)
                    continue
                const right = item.mapToItem(loneCard, item.width, 0).x
                verify(right <= loneCard.width - 12 + 0.5, name + " ends at " + right + " in a card " + loneCard.width + " wide")
            }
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

        // A right-to-left title reads in its own order but sits beside its icon, over its time line.
        function test_rightToLeftTitlesStartBesideTheIcon() {
            const title = findChild(findChild(page, "filesCard"), "rowTitle")
            verify(/[\u0590-\u06ff]/.test(title.text), title.text)
            compare(title.effectiveHorizontalAlignment, Text.AlignLeft)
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

    RollingText {
        id: rolling
        y: 820
        font.pointSize: 22
    }

    TestCase {
        name: "RollingText"
        when: windowShown

        // What the line shows once settled, read slot by slot from left to right.
        function shownText() {
            const row = findChild(rolling, "rollingRow")
            tryVerify(() => !isPolishScheduled(row))
            const slots = []
            for (let i = 0; i < row.children.length; ++i) {
                const slot = row.children[i]
                if (slot.objectName === "rollingSlot")
                    slots.push(slot)
            }
            slots.sort((a, b) => a.x - b.x)
            return slots.map(slot => slot.shown).join("")
        }

        function slotFromEnd(i) {
            const row = findChild(rolling, "rollingRow")
            for (let k = 0; k < row.children.length; ++k) {
                if (row.children[k].objectName === "rollingSlot" && row.children[k].index === i)
                    return row.children[k]
            }
            return null
        }

        function test_changedDigitsRoll_data() {
            return [
                { tag: "two digits change", from: "405", to: "412", rolled: [0, 1], still: [2] },
                { tag: "a digit gained", from: "999", to: "1,000", rolled: [0, 1, 2], still: [] },
                { tag: "a digit among words", from: "12 days", to: "13 days", rolled: [5], still: [0, 1, 2, 3, 4, 6] },
                { tag: "letters change at once", from: "9h 59m", to: "10h 0m", rolled: [1, 5], still: [0, 2, 3, 4] },
                { tag: "nothing changes", from: "13m", to: "13m", rolled: [], still: [0, 1, 2] },
            ]
        }

        function test_changedDigitsRoll(data) {
            rolling.text = data.from
            tryVerify(() => !rolling.rolling)
            compare(shownText(), data.from)
            const width = rolling.implicitWidth
            rolling.text = data.to
            compare(rolling.rolling, data.rolled.length > 0)
            for (const i of data.rolled) {
                const slot = slotFromEnd(i)
                verify(slot.progress < 1, "slot " + i + " rolls")
                verify(slot.clip)
            }
            for (const i of data.still)
                compare(slotFromEnd(i).progress, 1)
            // Halfway the old digit is on its way up and out, the new one comes up from below.
            if (data.rolled.length > 0) {
                const slot = slotFromEnd(data.rolled[0])
                tryVerify(() => slot.progress > 0.3 && slot.progress < 0.9, 1000)
                const leaving = findChild(slot, "leavingGlyph")
                const arriving = findChild(slot, "shownGlyph")
                verify(leaving.visible)
                verify(leaving.y < 0)
                verify(arriving.y > 0)
            }
            tryVerify(() => !rolling.rolling, 2000)
            compare(shownText(), data.to)
            compare(rolling.text, data.to)
            if (data.from.length === data.to.length)
                compare(rolling.implicitWidth, width)
        }

        function test_rightToLeftShowsWhole() {
            rolling.text = "١٢ يوماً"
            verify(!findChild(rolling, "rollingRow").visible)
            verify(findChild(rolling, "wholeText").visible)
            verify(rolling.implicitWidth > 0)
            rolling.text = "12 days"
            verify(findChild(rolling, "rollingRow").visible)
        }
    }
}
