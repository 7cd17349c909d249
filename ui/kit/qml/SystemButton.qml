import QtQuick
import Talvo.Kit

// The plain push button of the windows (default or, with `prominent`, filled with `tint`), in the small
// or regular size.
PressableButton {
    id: control
    property bool prominent: false
    property color tint: Theme.tintBlue
    property bool small: false

    pressedScale: 0.97
    ringRadius: 9
    // Its designed height, taller only when the desktop's larger text needs it.
    implicitHeight: Math.max(small ? 22 : 26, implicitContentHeight + (small ? 6 : 10))
    leftPadding: small ? 10 : 12
    rightPadding: small ? 10 : 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding

    background: Rectangle {
        radius: 6
        color: control.prominent ? (control.down ? Qt.darker(control.tint, 1.1) : control.tint)
                                 : (control.down ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.14)
                                                 : Theme.cardBackground)
        border.width: control.prominent ? 0 : 1
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.15)
    }
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: control.prominent ? "white" : Theme.primary
        font.family: Theme.fontFamily
        font.pointSize: (control.small ? 11 : 12.5) * Theme.ptScale
        font.weight: control.prominent ? Font.DemiBold : Font.Normal
    }
}
