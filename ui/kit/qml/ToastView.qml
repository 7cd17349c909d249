import QtQuick
import Talvo.Kit

// The toast: laid over a window, at its bottom centre. It rises and fades in when a message comes and
// sinks and fades out when it goes.
Item {
    id: root
    readonly property string message: Kit.toast.message
    property string shown: ""
    anchors.fill: parent

    onMessageChanged: if (message !== "") shown = message

    Item {
        id: capsule
        readonly property bool on: root.message !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        width: row.implicitWidth + 28
        height: row.implicitHeight + 16
        y: parent.height - height - 22 + (on ? 0 : height + 22)
        opacity: on ? 1 : 0
        visible: opacity > 0
        Behavior on y { NumberAnimation { duration: (capsule.on ? 300 : 250) * Theme.motion; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: (capsule.on ? 300 : 250) * Theme.motion; easing.type: Easing.OutCubic } }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.shown

        Shadow {
            anchors.fill: parent
            corner: height / 2
            blur: 10
            offsetY: 4
            color: Qt.rgba(0, 0, 0, 0.2)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(Theme.windowBackground.r, Theme.windowBackground.g, Theme.windowBackground.b, 0.92)
            border.width: 1
            border.color: Theme.hairline
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 7
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle.fill"
                size: 12.5
                color: Theme.systemGreen
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: root.shown
                size: 12.5
                weight: Font.DemiBold
            }
        }
    }
}
