import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Recordings

// The recording's player: play and pause, the scrubber with the bookmarks' ticks (a click, or the end of
// a drag, plays from there; Left and Right move five seconds, Space plays or pauses) and the time.
Rectangle {
    id: bar
    required property PlayerBarModel model
    implicitHeight: 38
    // The button, the time and a short scrubber.
    implicitWidth: controls.implicitWidth + 20 + 60
    radius: 10
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05)

    RowLayout {
        id: controls
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 10

        PressableButton {
            id: playButton
            objectName: "playButton"
            implicitWidth: 30
            implicitHeight: 30
            ringRadius: 15
            text: bar.model.playing ? qsTr("Pause") : qsTr("Play")
            ToolTip.visible: hovered
            ToolTip.text: text
            ToolTip.delay: 500
            background: Rectangle {
                radius: 15
                color: Theme.tintBlue
            }
            contentItem: SymbolIcon {
                name: bar.model.playing ? "pause.fill" : "play.fill"
                size: 12
                color: "white"
            }
            onClicked: bar.model.toggle()
        }

        Item {
            id: scrubber
            objectName: "scrubber"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            activeFocusOnTab: true
            // Read by the accessibility bridge as the slider's value.
            readonly property real value: bar.model.currentTime
            readonly property real minimumValue: 0
            readonly property real maximumValue: Math.max(bar.model.duration, 1)
            readonly property real stepSize: 5
            Accessible.role: Accessible.Slider
            Accessible.name: qsTr("Playback position")
            Accessible.description: bar.model.timeText
            Accessible.onIncreaseAction: bar.model.step(scrubber.stepSize)
            Accessible.onDecreaseAction: bar.model.step(-scrubber.stepSize)
            Keys.onLeftPressed: bar.model.step(-scrubber.stepSize)
            Keys.onRightPressed: bar.model.step(scrubber.stepSize)
            Keys.onSpacePressed: bar.model.toggle()

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 4
                radius: 2
                color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.14)
            }
            Rectangle {
                objectName: "progress"
                anchors.verticalCenter: parent.verticalCenter
                width: bar.model.offset(bar.model.currentTime, scrubber.width)
                height: 4
                radius: 2
                color: Theme.tintBlue
            }
            Repeater {
                model: bar.model.bookmarks
                delegate: Rectangle {
                    required property real modelData
                    objectName: "bookmarkTick"
                    x: bar.model.offset(modelData, scrubber.width) - 1 // qmllint disable unqualified
                    anchors.verticalCenter: parent.verticalCenter
                    width: 2
                    height: 10
                    color: "#FFCC00"
                }
            }
            // The press grabs the pointer, so a drag ending outside still ends here (held to the bar).
            MouseArea {
                anchors.fill: parent
                onPressed: scrubber.forceActiveFocus()
                onReleased: (mouse) => bar.model.seek(mouse.x, scrubber.width)
            }
            FocusRing {
                shown: scrubber.activeFocus
                radius: 6
            }
        }

        Text {
            objectName: "timeText"
            visible: bar.model.notice === ""
            text: bar.model.timeText
            textFormat: Text.PlainText
            color: Theme.secondary
            font.family: Theme.monoFamily
            font.pointSize: 11 * Theme.ptScale
        }
        // In place of the time, what keeps the audio from playing: at its whole width, which the row
        // makes room for (a warning line would narrow to what the row gives it).
        Row {
            objectName: "playerNotice"
            readonly property string text: bar.model.notice
            visible: text !== ""
            spacing: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle"
                size: 10
                color: Theme.systemOrange
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: bar.model.notice
                size: 10.5
                color: Theme.systemOrange
                Accessible.ignored: true
            }
        }
    }
}
