import QtQuick
import Talvo.Kit

// A small grey capsule with a number.
Rectangle {
    id: root
    property int count: 0
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 2
    radius: height / 2
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Text {
        id: label
        anchors.centerIn: parent
        text: Number(root.count).toString()
        textFormat: Text.PlainText
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pointSize: 10.5 * Theme.ptScale
        font.weight: Font.DemiBold
    }
}
