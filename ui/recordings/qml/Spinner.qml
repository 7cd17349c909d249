import QtQuick
import QtQuick.Shapes
import Talvo.Kit

// A small indeterminate progress mark: three quarters of a ring turning while `running` and shown.
Item {
    id: spinner
    property bool running: true
    Accessible.ignored: true

    Shape {
        id: ring
        anchors.fill: parent
        ShapePath {
            strokeColor: Theme.secondary
            strokeWidth: 1.6
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: spinner.width / 2 - 1
                radiusY: spinner.height / 2 - 1
                startAngle: 0
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running && spinner.visible && Theme.motion > 0
        }
    }
}
