import QtQuick
import QtTest
import Talvo.Kit
import Talvo.Shell

Item {
    id: top
    width: 1240
    height: 800

    SidebarRail { id: rail; width: 214; height: 800; shell: rig.shell }
    RecordingStatusBar { id: bar; x: 230; y: 10; width: 900; model: rig.shell.statusBar }
    ToastView { id: toast }

    function rowButton(index) { return rail.rowButtons[index] }

    TestCase {
        name: "Shell"
        when: windowShown

        function initTestCase() {
            // Keys reach only the active window.
            top.Window.window.requestActivate()
            tryVerify(function() { return top.Window.active })
        }

        function init() { rig.shell.section = "overview" }

        function test_clickingARowSwitchesTheSection() {
            const meetings = top.rowButton(1)
            compare(meetings.text, "Meetings")
            mouseClick(meetings)
            compare(rig.section(), "meetings")
            verify(meetings.selected)
            verify(!top.rowButton(0).selected)
            compare(rig.shell.title, "Meetings")
        }

        function test_upAndDownMoveBetweenRows() {
            top.rowButton(0).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            verify(top.rowButton(1).activeFocus)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            verify(top.rowButton(4).activeFocus)
            compare(top.rowButton(4).text, "History")
            keyClick(Qt.Key_Up)
            verify(top.rowButton(3).activeFocus)
            keyClick(Qt.Key_Space)
            compare(rig.section(), "files")
        }

        function test_hoverOnARow() {
            const notes = top.rowButton(2)
            mouseMove(notes, 20, 10)
            verify(notes.hovered)
            mouseMove(top, 700, 700)
            verify(!notes.hovered)
        }

        function test_badgesShowTheLibraryCounts() {
            compare(top.rowButton(4).badge, "42")
            compare(top.rowButton(0).badge, "")
            compare(top.rowButton(5).badge, "")
        }

        function test_settingsLink() {
            const link = findChild(rail, "settingsLink")
            const before = rig.settingsOpened
            mouseClick(link)
            compare(rig.settingsOpened, before + 1)
        }

        function test_statusBarTakesNoSpaceWhileIdle() {
            verify(!bar.visible)
            compare(bar.implicitHeight, 0)
        }
    }
}
