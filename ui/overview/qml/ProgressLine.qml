import QtQuick
import Talvo.Kit

// A thin progress bar, `value` from 0 to 1.
Rectangle {
    id: root
    property real value: 0
    implicitHeight: 5
    radius: height / 2
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.10)
    Accessible.role: Accessible.ProgressBar
    Rectangle {
        width: parent.width * Math.max(0, Math.min(1, root.value))
        height: parent.height
        radius: parent.radius
        color: Theme.tintBlue
    }
}
