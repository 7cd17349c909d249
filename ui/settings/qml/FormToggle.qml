import QtQuick
import QtQuick.Templates as T
import Talvo.Kit

// A settings switch with its label on the left. What it shows is `on`, its owner's binding to the
// setting: a click asks for the other value through `switched`, and the switch then shows whatever the
// setting holds, also when the change was refused.
T.Switch {
    id: control
    property bool on: false
    /// A small capsule before the switch; none when empty.
    property string badge
    signal switched(bool on)

    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true
    hoverEnabled: true
    implicitHeight: Math.max(28, label.implicitHeight + 8)
    implicitWidth: 200
    opacity: enabled ? 1 : 0.45
    checked: on
    onToggled: {
        control.switched(checked)
        checked = Qt.binding(() => control.on)
    }
    Accessible.name: text
    indicator: null
    contentItem: null
    background: null

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: badgeCapsule.visible ? badgeCapsule.left : track.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: control.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pointSize: 13 * Theme.ptScale
    }
    Rectangle {
        id: badgeCapsule
        objectName: "badge"
        visible: control.badge !== ""
        anchors.right: track.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: badgeText.implicitWidth + 10
        height: badgeText.implicitHeight + 2
        radius: height / 2
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: control.badge
            textFormat: Text.PlainText
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pointSize: 10 * Theme.ptScale
        }
    }
    Rectangle {
        id: track
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 20
        radius: 10
        color: control.on ? Theme.tintBlue : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.18)
        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 2
            x: control.on ? parent.width - width - 2 : 2
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.12)
            Behavior on x {
                NumberAnimation { duration: 120 * Theme.motion; easing.type: Easing.OutCubic }
            }
        }
        FocusRing {
            shown: control.visualFocus
            radius: 12
        }
    }
}
