import QtQuick
import Talvo.Kit

// The list's button that starts a new recording of the page's kind: its symbol and title in the page
// colour on a faint fill of it, as wide as the column.
PressableButton {
    id: button
    property string symbol
    property color tint: Theme.tintRed

    pressedScale: 0.98
    ringRadius: 11
    implicitHeight: 32
    opacity: enabled ? 1 : 0.45
    background: Rectangle {
        radius: 9
        color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.12)
    }
    contentItem: Row {
        leftPadding: 10
        rightPadding: 10
        spacing: 7
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: 12
            color: button.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            color: button.tint
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * Theme.ptScale
            font.weight: Font.DemiBold
        }
    }
}
