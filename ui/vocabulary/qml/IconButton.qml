import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// A borderless symbol button; its tooltip is its accessible name.
PressableButton {
    id: control
    property string symbol
    property color tint: Theme.secondary
    pressedScale: 0.9
    ringRadius: 6
    implicitWidth: 22
    implicitHeight: 22
    ToolTip.visible: hovered && opacity > 0
    ToolTip.text: control.text
    ToolTip.delay: 500
    contentItem: SymbolIcon {
        name: control.symbol
        size: 13
        color: control.hovered ? Theme.primary : control.tint
    }
}
