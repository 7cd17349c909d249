import QtQuick
import Talvo.Kit

// The resting and hovered look of a card: fill, border, shadow and a 1-point lift, eased over 0.15 s.
// A tint fixes the fill whatever the hover state.
Item {
    id: root
    property bool hovering: false
    property var tint: undefined
    property real radius: 14
    default property alias content: holder.data
    readonly property real hover: hovering ? 1 : 0

    Item {
        id: lifted
        anchors.fill: parent
        anchors.topMargin: -root.liftAmount
        anchors.bottomMargin: root.liftAmount
        Shadow {
            // black at 12 %, 10 wide, 4 down, only while hovered
            anchors.fill: parent
            corner: root.radius
            blur: 10
            offsetY: 4
            color: Qt.rgba(0, 0, 0, 0.12)
            opacity: root.shade
        }
        Rectangle {
            // an opaque base, so the shadow does not show through the translucent fill
            anchors.fill: parent
            radius: root.radius
            color: Theme.windowBackground
            opacity: root.shade
        }
        Rectangle {
            anchors.fill: parent
            radius: root.radius
            color: root.tint !== undefined
                   ? Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.12)
                   : (root.hovering ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.065) : Theme.faintFill)
            border.width: 1
            border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.10 * root.shade)
            Behavior on color { ColorAnimation { duration: 150 * Theme.motion; easing.type: Easing.OutCubic } }
        }
        Item {
            id: holder
            anchors.fill: parent
        }
    }
    property real shade: hover
    property real liftAmount: hover
    Behavior on shade { NumberAnimation { duration: 150 * Theme.motion; easing.type: Easing.OutCubic } }
    Behavior on liftAmount { NumberAnimation { duration: 150 * Theme.motion; easing.type: Easing.OutCubic } }
}
