import QtQuick
import Talvo.Kit

// A text button for the rows of long lists (a segment's time, a speaker's name). It acts as the kit's
// PressableButton: Tab reaches it, Space, Return and Enter click it, it shrinks about its centre while
// pressed and shows the focus ring while the keyboard's focus is on it. It is made of plain items rather
// than a control: a long meeting makes dozens of these for one frame, and a control costs several times
// as much to make. A click leaves the focus where it was, so the ring only ever follows the keyboard.
Item {
    id: control
    property alias text: label.text
    property alias color: label.color
    property alias font: label.font
    property alias horizontalAlignment: label.horizontalAlignment
    property alias elide: label.elide
    /// The label, for placing the button by its baseline.
    readonly property alias label: label
    property real pressedScale: 0.96
    property real ringRadius: 8
    readonly property bool hovered: mouse.containsMouse
    readonly property bool down: mouse.pressed
    signal clicked()

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    activeFocusOnTab: true
    scale: down ? pressedScale : 1
    Behavior on scale {
        NumberAnimation { duration: 100 * Theme.motion; easing.type: Easing.OutCubic }
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: control.clicked()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            control.clicked()
        } else if (event.key === Qt.Key_Space) {
            // Space clicks when it is let go, as a button does.
            event.accepted = true
        }
    }
    Keys.onReleased: (event) => {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat) {
            event.accepted = true
            control.clicked()
        }
    }

    Text {
        id: label
        anchors.fill: parent
        textFormat: Text.PlainText
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.clicked()
    }
    Loader {
        anchors.fill: parent
        z: 100
        active: control.activeFocus
        // qmllint disable unqualified
        sourceComponent: FocusRing {
            shown: true
            radius: control.ringRadius
        }
        // qmllint enable unqualified
    }
}
