import QtQuick
import QtQuick.Shapes
import Talvo.Kit

// Drawn over the page while files are dragged over it: a dashed frame in the accent colour on a faint
// fill of it, and what a drop does. Clicks pass through.
Item {
    id: overlay
    readonly property color accent: Theme.tintBlue
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(overlay.accent.r, overlay.accent.g, overlay.accent.b, 0.06)
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: overlay.accent
            strokeWidth: 3
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            // In stroke widths: 8 points on, 8 off.
            dashPattern: [8 / 3, 8 / 3]
            PathSvg { path: Theme.roundedRectSvgPath(overlay.width - 3, overlay.height - 3, 16) }
        }
        x: 1.5
        y: 1.5
    }
    Text {
        anchors.centerIn: parent
        text: qsTr("Drop audio or video to transcribe")
        textFormat: Text.PlainText
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pointSize: 17 * Theme.ptScale
        font.weight: Font.DemiBold
    }
}
