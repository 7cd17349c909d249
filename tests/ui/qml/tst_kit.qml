import QtQuick
import QtTest
import Talvo.Kit

Item {
    id: top
    width: 600
    height: 400

    PlainLabel { id: plain; text: "<b>Bold</b> & <i>x</i>" }
    PillButton { id: pill; y: 40; text: "Ask"; symbol: "sparkles"; onClicked: top.pillClicks++ }
    PillButton { id: pillWithShortcut; y: 80; text: "Ask"; symbol: "sparkles"; shortcut: "⌘K" }
    CopyIconButton { id: copy; x: 300; y: 40; textToCopy: "line one\nline two"; label: "Transcript copied" }
    CapsLabel { id: caps; y: 120; text: "Tasks"; count: 0 }
    SymbolIcon { id: unknown; y: 160; name: "no.such.symbol" }
    SymbolIcon { id: known; x: 40; y: 160; name: "house.fill" }
    SearchField { id: search; y: 200; prompt: "Search dictations" }
    Waveform { id: wave; y: 250; levels: [0, 0.5, 1, NaN, 2] }
    Waveform { id: spreadWave; y: 280; width: 300; spread: true; levels: [0.2, 0.4, 0.6, 0.8] }
    Waveform { id: tightWave; y: 310; width: 10; spread: true; levels: [0.2, 0.4, 0.6, 0.8] }
    property int pillClicks: 0

    TestCase {
        name: "Kit"
        when: windowShown

        function initTestCase() {
            // Keys reach only the active window.
            top.Window.window.requestActivate()
            tryVerify(function() { return top.Window.active })
        }

        function test_dataIsShownAsPlainText() {
            compare(plain.textFormat, Text.PlainText)
            compare(plain.text, "<b>Bold</b> & <i>x</i>")
            // Rendered as markup it would be much narrower than its literal characters.
            verify(plain.contentWidth > 120, plain.contentWidth)
        }

        function test_pillClicksByMouseAndKeys() {
            top.pillClicks = 0
            mouseClick(pill)
            compare(top.pillClicks, 1)
            copy.forceActiveFocus(Qt.MouseFocusReason)
            pill.forceActiveFocus(Qt.TabFocusReason)
            verify(pill.activeFocus)
            verify(pill.visualFocus)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(top.pillClicks, 3)
            // Tab goes on to the next control.
            keyClick(Qt.Key_Tab)
            verify(!pill.activeFocus)
        }

        function test_pillPressShrinksAndHoverBrightens() {
            mousePress(pill)
            tryCompare(pill, "scale", 0.96)
            mouseRelease(pill)
            tryCompare(pill, "scale", 1)
            verify(pillWithShortcut.implicitWidth > pill.implicitWidth)
            mouseMove(pill, 5, 5)
            verify(pill.hovered)
        }

        function test_copyPutsTheTextOnTheClipboardAndConfirms() {
            mouseClick(copy)
            compare(rig.clipboard, "line one\nline two")
            compare(rig.toastMessage(), "Transcript copied")
            verify(copy.done)
            tryCompare(copy, "done", false, 5000)
            rig.advanceToastClock(1600)
            compare(rig.toastMessage(), "")
        }

        function test_capsLabelShowsZeroAndCapitals() {
            compare(caps.Accessible.name, "Tasks 0")
            verify(caps.hasCount)
        }

        function test_unknownSymbolDrawsThePlaceholder() {
            verify(!unknown.known)
            verify(known.known)
        }

        function test_searchFieldClearButton() {
            const clear = findChild(search, "clearButton")
            search.text = ""
            verify(!clear.visible)
            search.text = " " // blanks are a query too
            verify(clear.visible)
            mouseClick(clear)
            compare(search.text, "")
            verify(!clear.visible)
        }

        function test_waveformBarsClampTheirLevels() {
            compare(wave.count, 5)
            compare(wave.implicitWidth, 5 * 3 + 4 * 2.5)
            compare(wave.implicitHeight, 22)
        }

        // Spread, the bars reach from one end of the width given to the other; with too little room they
        // keep their least spacing.
        function test_waveformSpreadsOverItsWidth() {
            const bars = spreadWave.children[0]
            compare(bars.spacing, (300 - 4 * 3) / 3)
            compare(bars.width, 300)
            compare(tightWave.children[0].spacing, 2.5)
        }
    }
}
