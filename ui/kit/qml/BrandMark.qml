import QtQuick
import QtQuick.Shapes
import Talvo.Kit

// The brand tile: the mark in white on the brand gradient.
Item {
    id: root
    property real size: 26
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Shadow {
        anchors.fill: parent
        corner: root.size * 0.2375
        blur: 4
        offsetY: 2
        color: Qt.rgba(Theme.tintCoral.r, Theme.tintCoral.g, Theme.tintCoral.b, 0.35)
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0; x2: root.size; y2: root.size
                GradientStop { position: 0; color: Theme.tintCoral }
                GradientStop { position: 1; color: Theme.tintPink }
            }
            PathSvg { path: Theme.roundedRectSvgPath(root.size, root.size, root.size * 0.2375) }
        }
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "white"
            strokeWidth: 7 * root.size / 160
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10
            fillColor: "transparent"
            PathSvg { path: Theme.brandMarkSvgPath(root.size) }
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 18 * root.size / 160
        height: width
        radius: width / 2
        color: "white"
    }
}
