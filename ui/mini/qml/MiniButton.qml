import QtQuick
import QtQuick.Templates as T
import Talvo.Kit

// One round button of the mini recorder: a white symbol on a circle of `tint`. It takes no focus; its
// help is its accessible name, and the bar shows it above itself while the pointer is on the button.
T.AbstractButton {
    id: button
    property string symbol
    property string help
    property color tint

    implicitWidth: 34
    implicitHeight: 34
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    scale: down ? 0.92 : 1
    Accessible.role: Accessible.Button
    Accessible.name: help
    Accessible.onPressAction: button.clicked()

    background: Rectangle {
        radius: width / 2
        color: button.tint
    }
    contentItem: SymbolIcon {
        name: button.symbol
        size: 12
        color: "white"
    }
}
