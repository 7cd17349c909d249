import QtQuick
import QtTest
import Talvo.Kit
import Talvo.Shell
import Talvo.Ask

Item {
    id: top
    width: 900
    height: 600

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: pageComponent
    }
    Component {
        id: pageComponent
        AskPage {
            model: rig.ask
            shell: rig.shell
        }
    }

    TestCase {
        name: "Ask"
        when: windowShown
        readonly property var page: loader.item

        function initTestCase() {
            top.Window.window.requestActivate()
            tryVerify(function() { return top.Window.active })
        }

        function init() {
            rig.reset("It is on Friday [1].")
            rig.dictate("The launch moved to Friday after the review.")
            // Shown anew each time, as the window does.
            loader.active = false
            loader.active = true
            mouseMove(top, 1, 1)
        }

        function find(name) { return findChild(page, name) }
        function field() { return find("questionField") }

        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function askAndWait(text) {
            const turns = rig.ask.turns.count
            field().forceActiveFocus()
            type(text)
            keyClick(Qt.Key_Return)
            tryCompare(rig.ask.turns, "count", turns + 1)
            const list = find("conversation")
            tryVerify(function() { const t = list.itemAtIndex(turns); return t !== null && t.chipsReady })
        }

        function chipsOf(turn) {
            const chips = []
            const walk = function(item) {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.objectName === "sourceChip")
                        chips.push(child)
                    walk(child)
                }
            }
            walk(turn)
            return chips
        }

        function test_fieldHasTheFocusWhenShown() {
            verify(field().activeFocus)
            verify(find("introduction").visible)
        }

        function test_returnAsksAndShiftReturnBreaksTheLine() {
            type("a")
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            type("b")
            compare(field().text, "a\nb")
            compare(rig.ask.turns.count, 0)

            keyClick(Qt.Key_Return)
            compare(field().text, "")
            tryCompare(rig.ask.turns, "count", 1)
            verify(!find("introduction").visible)
        }

        function test_returnInABlankFieldKeepsIt() {
            type("  ")
            keyClick(Qt.Key_Return)
            compare(field().text, "  ")
            verify(!rig.ask.busy)
            compare(rig.ask.turns.count, 0)
        }

        function test_upRecallsOnlyInAnEmptyField() {
            askAndWait("first")
            askAndWait("second")
            compare(field().text, "")
            keyClick(Qt.Key_Up)
            compare(field().text, "second")
            compare(field().cursorPosition, 6)

            // With a space, or a line to go up to, the key is the field's.
            field().text = ""
            type(" ")
            keyClick(Qt.Key_Up)
            compare(field().text, " ")
            field().text = ""
            type("a")
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            type("b")
            compare(field().cursorPosition, 3)
            keyClick(Qt.Key_Up)
            compare(field().text, "a\nb")
            verify(field().cursorPosition <= 1)
        }

        function test_sendButtonStates() {
            const send = find("sendButton")
            verify(!send.enabled)
            type(" ")
            verify(!send.enabled)
            type("launch")
            verify(send.enabled)

            rig.hold()
            mouseClick(send)
            tryVerify(function() { return rig.waiting() })
            verify(rig.ask.busy)
            compare(field().text, "")
            verify(find("busyRow").visible)
            // While the answer is pending, typed text does not enable it.
            type("next")
            verify(!send.enabled)
            keyClick(Qt.Key_Return)
            compare(field().text, "next")

            rig.release()
            tryCompare(rig.ask, "busy", false)
            verify(send.enabled)
            verify(!find("busyRow").visible)
            compare(rig.ask.turns.count, 1)
        }

        function test_firstQuestionPendingShowsIntroductionAndBusyRow() {
            rig.hold()
            type("launch")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return rig.waiting() })
            verify(find("introduction").visible)
            verify(find("busyRow").visible)
            rig.release()
            tryCompare(rig.ask.turns, "count", 1)
        }

        function test_answerScrollsItsTurnToTheTopAndFocusesTheField() {
            rig.reset("Friday [1]. " + "A long answer that fills the view. ".repeat(90))
            rig.dictate("The launch moved to Friday after the review.")
            const list = find("conversation")
            for (let i = 0; i < 3; ++i) {
                askAndWait("launch " + i)
                verify(field().activeFocus)
                // The top of the newest turn comes to the top of the view.
                const newest = list.itemAtIndex(i)
                verify(newest !== null)
                tryVerify(function() { return Math.abs(newest.mapToItem(list, 0, 0).y) < 1 }, 2000,
                          "turn " + i + " at the top")
            }
            // The first answer still fits the view's end: it scrolls as far as the content goes.
            rig.reset("Short [1].")
            rig.dictate("The launch moved to Friday after the review.")
            loader.active = false
            loader.active = true
            askAndWait("launch")
            compare(find("conversation").contentY, find("conversation").originY)
        }

        function test_tabReachesSuggestionsChipsAndCopy() {
            const seen = []
            for (let i = 0; i < 8; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(top.Window.activeFocusItem.objectName)
            }
            verify(seen.indexOf("suggestion") >= 0, seen.join(","))

            askAndWait("launch")
            const names = []
            for (let i = 0; i < 8; ++i) {
                keyClick(Qt.Key_Tab)
                const item = top.Window.activeFocusItem
                names.push(item.objectName + ":" + item.Accessible.name)
            }
            verify(names.indexOf("sourceChip:Source 1: Dictation in Firefox, Mar 11") >= 0, names.join(","))
            verify(names.indexOf("copyButton:Copy") >= 0, names.join(","))
            compare(field().text.indexOf("\t"), -1)
        }

        // The turn shows with its question and answer first; its chips follow, each in its place.
        function test_chipsComeAfterTheirTurnInOrder() {
            rig.dictate("The launch review is on Friday.")
            rig.dictate("Friday is the launch.")
            const list = find("conversation")
            let atAppend = null
            const seen = function(row) {
                const turn = list.itemAtIndex(row)
                atAppend = {chips: chipsOf(turn).length, ready: turn.chipsReady,
                            answer: findChild(turn, "answerText").text}
            }
            rig.ask.turnAppended.connect(seen)
            askAndWait("launch")
            rig.ask.turnAppended.disconnect(seen)
            verify(atAppend !== null)
            compare(atAppend.chips, 0)
            verify(!atAppend.ready)
            compare(atAppend.answer, "It is on Friday [1].")

            const chips = chipsOf(list.itemAtIndex(0))
            compare(chips.length, 3)
            for (let i = 0; i < chips.length; ++i) {
                compare(chips[i].number, i + 1)
                verify(chips[i].Accessible.name.startsWith("Source " + (i + 1) + ": "), chips[i].Accessible.name)
                // The row places a chip made last at its next layout pass, before the frame shows it.
                tryVerify(function() { return chips[i].visible && chips[i].width > 0 }, 1000, "chip " + (i + 1))
                if (i > 0) // one row, left to right
                    tryVerify(function() {
                        return chips[i].mapToItem(list, 0, 0).x > chips[i - 1].mapToItem(list, 0, 0).x
                    }, 1000, "chip " + (i + 1) + " right of chip " + i)
            }
        }

        function test_copyPutsOnlyTheAnswer() {
            askAndWait("launch")
            mouseClick(find("copyButton"))
            compare(rig.clipboard(), ["text/plain=It is on Friday [1]."])
        }

        function test_suggestionAsksItsText() {
            const suggestion = find("suggestion")
            compare(suggestion.text, "What did we decide?")
            mouseClick(suggestion)
            tryCompare(rig.ask.turns, "count", 1)
            verify(field().activeFocus)
        }
    }
}
