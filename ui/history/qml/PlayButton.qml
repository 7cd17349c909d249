import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Talvo.Kit

// The round button at the start of a dictation row: plays or stops the clip, and draws how far it has
// played as a ring that starts at twelve o'clock and grows clockwise. Without a clip it shows a grey
// text mark, takes no clicks and says why.
Item {
    id: root
    property bool available: false
    property bool playing: false
    property real progress: 0
    readonly property string tip: !available ? qsTr("No audio for this dictation")
                                             : playing ? qsTr("Pause") : qsTr("Play what you said")
    signal activated()

    implicitWidth: 32
    implicitHeight: 32

    // A disabled button sees no pointer: the tooltip listens here instead.
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: root.tip
    ToolTip.delay: 500

    PressableButton {
        id: button
        objectName: "playButton"
        anchors.fill: parent
        enabled: root.available
        pressedScale: 0.92
        ringRadius: 16
        // Rows are reached with the arrow keys; their commands through the context menu.
        activeFocusOnTab: false
        focusPolicy: Qt.NoFocus
        text: root.available ? (root.playing ? qsTr("Pause") : qsTr("Play")) : qsTr("Play")
        Accessible.description: root.available ? "" : root.tip
        onClicked: root.activated()

        contentItem: Item {
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: root.available ? Qt.rgba(Theme.tintCoral.r, Theme.tintCoral.g, Theme.tintCoral.b,
                                                root.playing ? 0.20 : 0.12)
                                      : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05)
            }
            Loader {
                objectName: "progressRing"
                anchors.fill: parent
                active: root.playing
                // A bound component cannot be loaded by a Loader in this Qt, so the one loaded here reads
                // the button through its id, which the linter cannot follow.
                // qmllint disable unqualified
                sourceComponent: Shape {
                    ShapePath {
                        strokeColor: Theme.tintCoral
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        PathAngleArc {
                            centerX: 16
                            centerY: 16
                            radiusX: 15
                            radiusY: 15
                            startAngle: -90
                            sweepAngle: 360 * Math.max(0, Math.min(1, root.progress))
                            Behavior on sweepAngle {
                                NumberAnimation { duration: 100 * Theme.motion; easing.type: Easing.Linear }
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
            SymbolIcon {
                anchors.centerIn: parent
                // The play triangle looks centred only a point to the right.
                anchors.horizontalCenterOffset: root.available && !root.playing ? 1 : 0
                name: root.playing ? "pause.fill" : root.available ? "play.fill" : "text.alignleft"
                size: 11
                color: root.available ? Theme.tintCoral : Theme.secondary
            }
        }
    }
}
