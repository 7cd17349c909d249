import QtQuick
import QtQuick.Templates as T
import Talvo.Kit

// A small check box with its label on the right; like FormToggle it shows its owner's `on` and asks for
// the other value.
T.CheckBox {
    id: control
    property bool on: false
    signal switched(bool on)

    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true
    implicitHeight: 22
    implicitWidth: box.width + 6 + label.implicitWidth
    checked: on
    onToggled: {
        control.switched(checked)
        checked = Qt.binding(() => control.on)
    }
    Accessible.name: text
    indicator: null
    contentItem: null
    background: null

    Rectangle {
        id: box
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        radius: 4
        color: control.on ? Theme.tintBlue : Theme.cardBackground
        border.width: control.on ? 0 : 1
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.3)
        SymbolIcon {
            anchors.centerIn: parent
            visible: control.on
            name: "checkmark"
            size: 11
            color: "white"
        }
        FocusRing {
            shown: control.visualFocus
            radius: 6
        }
    }
    Text {
        id: label
        anchors.left: box.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: control.text
        textFormat: Text.PlainText
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pointSize: 13 * Theme.ptScale
    }
}
