import QtQuick
import Talvo.Kit

// A section heading in capitals, with an optional count in a capsule (0 still shows).
Row {
    id: root
    property string text
    property var count: undefined
    readonly property bool hasCount: count !== undefined && count !== null
    spacing: 6
    Accessible.role: Accessible.Heading
    Accessible.name: hasCount ? text + " " + count : text

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text.toUpperCase()
        textFormat: Text.PlainText
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pointSize: 10.5 * Theme.ptScale
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.hasCount
        width: countText.implicitWidth + 10
        height: countText.implicitHeight + 2
        radius: height / 2
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
        Text {
            id: countText
            anchors.centerIn: parent
            text: root.hasCount ? Number(root.count).toFixed(0) : ""
            color: Theme.secondary
            font.family: Theme.monoFamily
            font.pointSize: 10 * Theme.ptScale
            font.weight: Font.DemiBold
        }
    }
}
