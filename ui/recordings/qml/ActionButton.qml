import QtQuick
import QtQuick.Layouts
import Talvo.Kit

// A small button of the inspector's actions: a symbol and a title, filled with `tint` when prominent,
// the title in red when destructive.
PressableButton {
    id: control
    property string symbol
    property bool prominent: false
    property bool destructive: false
    property color tint: Theme.tintBlue
    readonly property color ink: prominent ? "white" : (destructive ? Theme.systemRed : Theme.primary)

    pressedScale: 0.97
    ringRadius: 9
    // Taller with the desktop's larger text; given less than its width, the title elides.
    implicitHeight: Math.max(24, implicitContentHeight + 8)
    leftPadding: 9
    rightPadding: 10
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    opacity: enabled ? 1 : 0.45

    background: Rectangle {
        radius: 6
        color: control.prominent ? (control.down ? Qt.darker(control.tint, 1.1) : control.tint)
                                 : (control.down ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.14)
                                                 : Theme.cardBackground)
        border.width: control.prominent ? 0 : 1
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.15)
    }
    contentItem: RowLayout {
        spacing: 5
        SymbolIcon {
            visible: control.symbol !== ""
            name: control.symbol
            size: 11
            color: control.ink
        }
        Text {
            Layout.fillWidth: true
            elide: Text.ElideRight
            text: control.text
            textFormat: Text.PlainText
            color: control.ink
            font.family: Theme.fontFamily
            font.pointSize: 11 * Theme.ptScale
            font.weight: control.prominent ? Font.DemiBold : Font.Normal
        }
    }
}
