pragma ComponentBehavior: Bound

import QtQuick
import Talvo.Kit
import Talvo.Widgets

// Quick Record: "Voice Note" and "Meeting", or, while a recording runs, one stop button over the whole
// widget with the kind and the running time.
WidgetFrame {
    id: root
    required property QuickRecordView quick
    view: quick

    Column {
        visible: !root.quick.recording
        anchors.fill: parent
        spacing: 8
        Repeater {
            model: root.quick.recording ? [] : root.quick.buttons
            RecordButtonView {
                required property var modelData
                button: modelData
                width: parent.width
                height: (root.height - 32 - 8) / 2
                onActivated: (url) => root.quick.open(url)
                Accessible.ignored: root.preview
            }
        }
    }
    PressableButton {
        id: stop
        visible: root.quick.recording
        anchors.fill: parent
        anchors.margins: -8
        ringRadius: 18
        text: root.quick.recordingText
        Accessible.name: qsTr("Stop recording") + ", " + root.quick.recordingText
        Accessible.ignored: root.preview
        onClicked: root.quick.open(root.quick.stopURL)
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "stop.circle.fill"
                    size: 40
                    color: Theme.systemRed
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.quick.recordingText
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pointSize: 12 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.quick.showsTimer
                    text: root.quick.elapsedText
                    color: Theme.secondary
                    font.family: Theme.monoFamily
                    font.pointSize: 12 * Theme.ptScale
                }
            }
        }
    }
}
