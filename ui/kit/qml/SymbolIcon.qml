import QtQuick
import Talvo.Kit

// One symbol of the Symbols table, drawn with the icon font in `color`. A name the table does not know
// draws a dashed box with a question mark, so a missing entry is seen at once.
Item {
    id: root
    property string name
    property real size: 13
    property color color: Theme.primary
    readonly property bool known: Symbols.has(name)

    implicitWidth: Math.round(size * 1.15)
    implicitHeight: Math.round(size * 1.15)
    Accessible.ignored: true

    Text {
        anchors.centerIn: parent
        visible: root.known
        text: Symbols.glyph(root.name)
        textFormat: Text.PlainText
        font.family: Symbols.family
        font.pixelSize: Math.round(root.size * 1.15)
        color: root.color
    }
    // Made only for a missing entry, so the many known symbols of a page cost one text each.
    Loader {
        anchors.centerIn: parent
        active: !root.known
        // qmllint disable unqualified
        sourceComponent: Rectangle {
            width: root.size
            height: root.size
            color: "transparent"
            border.color: Theme.systemRed
            border.width: 1
            radius: 2
            Text {
                anchors.centerIn: parent
                text: "?"
                color: Theme.systemRed
                font.pixelSize: Math.max(6, Math.round(root.size * 0.7))
                font.bold: true
            }
        }
        // qmllint enable unqualified
    }
}
