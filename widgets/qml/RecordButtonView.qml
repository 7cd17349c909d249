import QtQuick
import Talvo.Kit
import Talvo.Widgets

// One record button: the symbol in a tinted circle, the title, on a rounded quaternary fill.
PressableButton {
    id: control
    required property var button
    signal activated(url url)

    objectName: "recordButton"
    text: button.title
    ringRadius: 12
    onClicked: activated(button.url)
    implicitHeight: 44

    background: Rectangle {
        radius: 12
        color: control.hovered ? Theme.hairline : Theme.faintFill
    }
    contentItem: Row {
        spacing: 8
        leftPadding: 8
        rightPadding: 8
        Item {
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: control.button.tint
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: control.button.icon
                size: 13
                color: "white"
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: control.width - 28 - 8 - 16
            text: control.button.title
            elide: Text.ElideRight
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pointSize: 13 * Theme.ptScale
            font.weight: Font.DemiBold
        }
    }
}
