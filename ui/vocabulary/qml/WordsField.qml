import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// A one-line text field with a rounded border, in the large size; the placeholder names it.
TextField {
    id: field
    implicitHeight: 30
    leftPadding: 9
    rightPadding: 9
    color: Theme.primary
    placeholderTextColor: Theme.tertiary
    selectByMouse: true
    font.family: Theme.fontFamily
    font.pointSize: 13 * Theme.ptScale
    Accessible.name: placeholderText
    background: Rectangle {
        radius: 6
        color: Theme.cardBackground
        border.width: 1
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.18)
        FocusRing {
            shown: field.activeFocus
            radius: 8
        }
    }
}
