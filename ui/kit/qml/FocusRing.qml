import QtQuick
import Talvo.Kit

// The keyboard focus ring around a control: shown while `shown` (the control's visual focus).
Rectangle {
    property bool shown: false
    anchors.fill: parent
    anchors.margins: -3
    radius: 8
    color: "transparent"
    border.color: Theme.focusRing
    border.width: 2
    visible: shown
    z: 100
}
