import QtQuick
import QtQuick.Shapes
import Talvo.Kit

// What a section shows while it has nothing: a symbol, a title and a line inside a dashed outline.
Item {
    id: card
    property string icon
    property string title
    property string message
    implicitHeight: column.implicitHeight + 56
    Accessible.role: Accessible.StaticText
    Accessible.name: card.title + ". " + card.message

    Shape {
        // 1 wide, dashed 5 on and 5 off, inside the edge
        anchors.fill: parent
        ShapePath {
            strokeColor: Theme.hairline
            strokeWidth: 1
            strokeStyle: ShapePath.DashLine
            dashPattern: [5, 5]
            fillColor: "transparent"
            PathSvg { path: Theme.roundedRectSvgPath(card.width - 1, card.height - 1, 13.5) }
        }
        x: 0.5
        y: 0.5
    }
    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 40
        spacing: 6
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: card.icon
            size: 22
            color: Theme.tertiary
        }
        PlainLabel {
            objectName: "emptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.title
            size: 13
            weight: Font.DemiBold
        }
        PlainLabel {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: card.message
            size: 12
            color: Theme.secondary
        }
    }
}
