import QtQuick
import QtQuick.Shapes

// The hero card's backdrop: a dark violet gradient with three soft glows, clipped to the card.
Item {
    id: root
    clip: true

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0.09, 0.08, 0.16, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.16, 0.10, 0.22, 1) }
        }
    }

    component Glow: Shape {
        id: glow
        property color tint
        property real diameter
        property real dx
        property real dy
        // The blur spreads the circle's edge over about 90 points.
        readonly property real reach: diameter / 2 + 90
        x: parent.width / 2 + dx - reach
        y: parent.height / 2 + dy - reach
        width: reach * 2
        height: reach * 2
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: glow.reach; centerY: glow.reach
                focalX: glow.reach; focalY: glow.reach
                centerRadius: glow.reach
                GradientStop { position: 0; color: glow.tint }
                GradientStop { position: 0.35; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, glow.tint.a * 0.6) }
                GradientStop { position: 1; color: "transparent" }
            }
            startX: 0; startY: 0
            PathLine { x: glow.width; y: 0 }
            PathLine { x: glow.width; y: glow.height }
            PathLine { x: 0; y: glow.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Glow { tint: Qt.rgba(1.0, 0.42, 0.29, 0.55); diameter: Math.min(340, root.height); dx: 380; dy: 50 }
    Glow { tint: Qt.rgba(0.86, 0.26, 0.62, 0.45); diameter: Math.min(300, root.height); dx: 160; dy: -90 }
    Glow { tint: Qt.rgba(0.3, 0.36, 0.95, 0.35); diameter: Math.min(280, root.height); dx: -380; dy: 70 }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: 20
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }
}
