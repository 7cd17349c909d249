import QtQuick
import Talvo.Kit

// A full-width clickable row with a faint highlight under the pointer.
PressableButton {
    id: row
    pressedScale: 0.99
    implicitHeight: 42 * Theme.textScale
    background: Rectangle {
        radius: 8
        color: row.hovered ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.06) : "transparent"
        Behavior on color { ColorAnimation { duration: 120 * Theme.motion; easing.type: Easing.OutCubic } }
    }
    leftPadding: 6
    rightPadding: 6
    topPadding: 4
    bottomPadding: 4
}
