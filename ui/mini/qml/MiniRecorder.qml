import QtQuick
import Talvo.Kit
import Talvo.Mini

// The mini recorder's content: a dark capsule with the pulsing recording dot, the kind and the clock, the
// newest levels, and the bookmark and stop buttons; above it, the recorder's confirmation, or the help of
// the button under the pointer (the bar takes no focus, so it cannot show a tooltip window of its own).
// A press on the capsule's background lets the window manager move the window.
Item {
    id: root
    required property MiniRecorderWindow bar
    readonly property string hoverHelp: mark.hovered ? mark.help : stopButton.hovered ? stopButton.help : ""
    readonly property string notice: bar.toast !== "" ? bar.toast : hoverHelp
    /// The levels as the bars show them: taken with each step of the pulse, so both move in one frame
    /// (a still picture takes them as they are).
    property var shownLevels: Theme.motion > 0 ? [] : bar.levels
    implicitWidth: 292
    implicitHeight: 52 + 26 // the window's room for the confirmation (MiniRecorderWindow::toastRoom)

    Rectangle {
        id: capsule
        objectName: "capsule"
        x: 0
        y: root.height - 52
        width: 292
        height: 52
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.82)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onPressed: root.bar.startMove()
        }

        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 14
            spacing: 10

            Item {
                objectName: "pulse"
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                Rectangle {
                    id: halo
                    property real phase: 0
                    anchors.fill: parent
                    radius: 9
                    color: Qt.rgba(Theme.systemRed.r, Theme.systemRed.g, Theme.systemRed.b, 0.25)
                    // Between 0.8 and 1.25, eased in and out, 0.9 s each way.
                    scale: 1.025 - 0.225 * Math.cos(phase * Math.PI)
                    // Stepped 12 times a second rather than animated every frame: the pulse is slow, and the
                    // bar then redraws a few times a second instead of at the screen's rate.
                    Timer {
                        interval: 83
                        repeat: true
                        running: root.visible && Theme.motion > 0
                        onTriggered: {
                            halo.phase = (halo.phase + interval / 900) % 2
                            root.shownLevels = root.bar.levels
                        }
                    }
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 9
                    height: 9
                    radius: 4.5
                    color: Theme.systemRed
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: 66
                Text {
                    objectName: "kindLabel"
                    text: root.bar.kindLabel
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.family: Theme.fontFamily
                    font.pointSize: 11 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "clock"
                    width: 66
                    elide: Text.ElideRight
                    text: root.bar.elapsedText
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Theme.roundedFamily
                    font.pointSize: 15 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
            }
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 60
                height: 22
                clip: true
                // The kit's level bars without their easing: the levels change often enough to move by
                // themselves, and each change is then one frame.
                Row {
                    anchors.centerIn: parent
                    spacing: 1.3
                    Repeater {
                        // A fixed number of bars, so a new level changes heights and makes no items.
                        model: root.shownLevels.length
                        Rectangle {
                            required property int index
                            readonly property real level: Number(root.shownLevels[index]) // qmllint disable unqualified
                            anchors.verticalCenter: parent.verticalCenter
                            width: 3
                            height: 4 + 18 * (isNaN(level) ? 0 : Math.max(0, Math.min(1, level)))
                            radius: 1.5
                            color: Qt.rgba(1, 1, 1, 0.9)
                        }
                    }
                }
            }
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 8
            spacing: 10
            MiniButton {
                id: mark
                objectName: "markButton"
                symbol: "bookmark.fill"
                help: qsTr("Mark this moment")
                tint: Qt.rgba(1, 1, 1, 0.18)
                onClicked: root.bar.bookmark()
            }
            MiniButton {
                id: stopButton
                objectName: "stopButton"
                symbol: "stop.fill"
                help: qsTr("Stop and transcribe")
                tint: Theme.systemRed
                onClicked: root.bar.stop()
            }
        }
    }

    Rectangle {
        id: toast
        objectName: "toast"
        anchors.horizontalCenter: capsule.horizontalCenter
        // Above the bar, clear of it.
        y: Math.max(0, capsule.y - height - 3)
        width: Math.min(root.width, label.implicitWidth + 16)
        height: label.implicitHeight + 6
        radius: height / 2
        color: root.bar.toast !== "" ? Theme.tintBlue : Qt.rgba(0.25, 0.25, 0.25, 0.95)
        opacity: root.notice !== "" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 * Theme.motion; easing.type: Easing.OutCubic } }
        Accessible.role: Accessible.StaticText
        Accessible.name: label.text
        Text {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 16)
            elide: Text.ElideRight
            text: root.notice
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pointSize: 11 * Theme.ptScale
            font.weight: Font.Medium
        }
    }
}
