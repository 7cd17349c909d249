import QtQuick
import Talvo.Kit

// A key's name on a small raised cap.
Rectangle {
    id: root
    property string text
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 5
    color: Theme.cardBackground
    border.color: Theme.hairline
    border.width: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Text {
        id: label
        anchors.centerIn: parent
        text: Texts.adapt(root.text)
        textFormat: Text.PlainText
        color: Theme.primary
        font.family: Theme.roundedFamily
        font.pointSize: 10.5 * Theme.ptScale
        font.weight: Font.DemiBold
    }
}
