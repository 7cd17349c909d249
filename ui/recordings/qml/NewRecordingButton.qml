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
    // Taller where the desktop's larger text wraps its title.
    implicitHeight: Math.max(32, Math.ceil(label.implicitHeight) + 10)
    opacity: enabled ? 1 : 0.45
    background: Rectangle {
        radius: 9
        color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.12)
    }
    contentItem: Row { // qmllint disable deferred-property-id
        leftPadding: 10
        rightPadding: 10
        spacing: 7
        SymbolIcon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: 12
            color: button.tint
        }
        Text {
            id: label
            objectName: "newTitle"
            anchors.verticalCenter: parent.verticalCenter
            // The title wraps within the button rather than run past it at larger text.
            width: Math.min(implicitWidth, Math.max(0, button.availableWidth - 20 - icon.width - 7))
            wrapMode: Text.Wrap
            text: button.text
            textFormat: Text.PlainText
            color: button.tint
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * Theme.ptScale
            font.weight: Font.DemiBold
        }
    }
}
