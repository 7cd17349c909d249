import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Talvo.Kit
import Talvo.Shell
import Talvo.Overview

// The greeting card at the top of the overview: date, greeting, today's words and the keys to hold,
// with the idle wave at the right.
Item {
    id: root
    required property OverviewModel model
    /// What lies around the card, painted into its corners.
    property color pageColor: Theme.windowBackground
    implicitHeight: 158 * Theme.textScale
    Accessible.role: Accessible.Grouping
    Accessible.name: greeting.text

    HeroBackground {
        anchors.fill: parent
    }
    // The card's rounded corners: the page's own colour painted over what lies outside them.
    Shape {
        anchors.fill: parent
        ShapePath {
            fillRule: ShapePath.OddEvenFill
            fillColor: root.pageColor
            strokeWidth: -1
            PathSvg {
                path: "M0 0 H" + root.width + " V" + root.height + " H0 Z "
                      + Theme.roundedRectSvgPath(root.width, root.height, 20)
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 26
        anchors.rightMargin: 26
        anchors.topMargin: 22
        anchors.bottomMargin: 22
        spacing: 24

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: root.model.dateLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: Theme.roundedFamily
                font.pointSize: 10.5 * Theme.ptScale
                font.weight: Font.DemiBold
                font.letterSpacing: 1
            }
            Text {
                id: greeting
                objectName: "greeting"
                Layout.fillWidth: true
                text: root.model.greeting
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.family: Theme.roundedFamily
                font.pointSize: 28 * Theme.ptScale
                font.bold: true
            }
            Text {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: root.model.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, 0.7)
                font.family: Theme.fontFamily
                font.pointSize: 13 * Theme.ptScale
            }
            Row {
                id: hints
                Layout.topMargin: 8
                spacing: 14
                Repeater {
                    model: root.model.hints
                    HeroHint {
                        required property var modelData
                        label: modelData.label
                        key: modelData.key
                    }
                }
            }
        }
        IdleWave {
            objectName: "heroWave"
            // Beside the key hints, never over the card's edge: on a narrow card (a large scale factor
            // or larger text) it narrows, and gives way when too little room is left for a wave.
            readonly property real room: root.width - 26 - 26 - 24 - hints.implicitWidth
            visible: room >= 120
            Layout.preferredWidth: Math.min(340, root.width * 0.3, room)
            Layout.preferredHeight: 84
            Layout.alignment: Qt.AlignVCenter
            opacity: 0.95
            bars: 34
            active: root.model.tiles.recording
            levels: root.model.tiles.levels
            fromColor: Theme.tintCoral
            toColor: Theme.tintPink
            animated: Theme.motion > 0
        }
    }
}
