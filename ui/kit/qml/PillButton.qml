import QtQuick
import Talvo.Kit

// A capsule button with a symbol, a title and an optional shortcut box; blue when prominent.
PressableButton {
    id: control
    property string symbol
    property bool prominent: false
    property string shortcut: ""

    pressedScale: 0.96
    ringRadius: height / 2 + 3
    implicitHeight: 28 * Theme.textScale
    implicitWidth: implicitContentWidth + leftPadding + rightPadding

    background: Item {
        Shadow {
            anchors.fill: parent
            corner: height / 2
            blur: 2
            offsetY: 1
            color: Qt.rgba(0, 0, 0, 0.06)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            opacity: control.prominent ? 1 : (control.hovered ? 1.0 : 0.92)
            gradient: Gradient {
                GradientStop { position: 0; color: control.prominent ? Qt.lighter(Theme.tintBlue, 1.1) : Theme.cardBackground }
                GradientStop { position: 1; color: control.prominent ? Theme.tintBlue : Theme.cardBackground }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: control.prominent ? "transparent" : Theme.hairline
        }
    }
    leftPadding: 12
    rightPadding: 12
    contentItem: Row {
        readonly property color ink: control.prominent ? "white" : Theme.primary
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.symbol
            size: 11
            color: parent.ink
            visible: control.symbol !== ""
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            color: parent.ink
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * Theme.ptScale
            font.weight: Font.Medium
        }
        Rectangle {
            readonly property color ink: parent.ink
            anchors.verticalCenter: parent.verticalCenter
            visible: control.shortcut !== ""
            width: children[0].implicitWidth + 8
            height: children[0].implicitHeight + 2
            radius: 4
            color: Qt.rgba(1, 1, 1, 0.22)
            Text {
                anchors.centerIn: parent
                text: Texts.adapt(control.shortcut)
                textFormat: Text.PlainText
                color: parent.ink
                font.family: Theme.fontFamily
                font.pointSize: 10 * Theme.ptScale
                font.weight: Font.DemiBold
            }
        }
    }
}
