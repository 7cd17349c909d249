import QtQuick
import QtQml
import QtQuick.Controls.Basic
import Talvo.Kit

// Copies `text`, confirms with `label` in the toast and shows a check mark for 1.4 s. A second click
// copies again; the first click's reset still ends the check mark on its own time.
PressableButton {
    id: control
    property string textToCopy
    property string label: qsTr("Copied")
    property bool done: false
    property int resetMs: 1400

    text: qsTr("Copy")
    pressedScale: 1
    implicitWidth: 24
    implicitHeight: 24
    ToolTip.visible: hovered
    ToolTip.text: qsTr("Copy")
    ToolTip.delay: 500

    contentItem: SymbolIcon {
        name: control.done ? "checkmark" : "doc.on.doc"
        color: control.done ? Theme.systemGreen : Theme.secondary
        size: 13
    }
    // Each click schedules its own reset; the earliest pending one fires first.
    property var resets: []
    onClicked: {
        Kit.copy(control.textToCopy, control.label)
        control.done = true
        control.resets.push(Date.now() + control.resetMs)
        if (!resetTimer.running)
            resetTimer.start()
    }
    Timer {
        id: resetTimer
        interval: control.resetMs
        onTriggered: {
            control.done = false
            control.resets.shift()
            if (control.resets.length > 0) {
                resetTimer.interval = Math.max(0, control.resets[0] - Date.now())
                resetTimer.start()
            } else {
                resetTimer.interval = control.resetMs
            }
        }
    }
}
