import QtQuick
import Talvo.Kit

// A small push button with a symbol before its title, for the commands of an expanded row.
SystemButton {
    id: control
    property string symbol
    small: true
    contentItem: Row {
        spacing: 5
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.symbol
            size: 10.5
            color: Theme.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pointSize: 11 * Theme.ptScale
        }
    }
}
