import QtQuick
import Talvo.Kit

// A key cap in white on the hero card, followed by what the key does.
Row {
    id: root
    property string label
    property string key
    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: root.label + ": " + root.key

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: keyText.implicitWidth + 12
        height: keyText.implicitHeight + 4
        radius: 5
        color: Qt.rgba(1, 1, 1, 0.14)
        border.color: Qt.rgba(1, 1, 1, 0.18)
        border.width: 1
        Text {
            id: keyText
            anchors.centerIn: parent
            text: root.key
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.roundedFamily
            font.pointSize: 10.5 * Theme.ptScale
            font.bold: true
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.65)
        font.family: Theme.fontFamily
        font.pointSize: 11.5 * Theme.ptScale
    }
}
