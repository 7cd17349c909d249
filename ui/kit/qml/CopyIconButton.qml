import QtQuick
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
    onClicked: {
        Kit.copy(control.textToCopy, control.label)
        control.done = true
        resetTimer.createObject(control)
    }
    Component {
        id: resetTimer
        Timer {
            interval: control.resetMs
            running: true
            onTriggered: {
                control.done = false
                destroy()
            }
        }
    }
}
