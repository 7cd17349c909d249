import QtQuick
import QtQuick.Layouts
import Talvo.Kit

// In place of the new-recording button while a recording of the page's kind runs: a red dot, the running
// time, the newest levels and Stop.
Rectangle {
    id: banner
    property string elapsed
    property var levels: []
    signal stopRequested()

    implicitHeight: 34
    radius: 9
    color: Qt.rgba(Theme.systemRed.r, Theme.systemRed.g, Theme.systemRed.b, 0.1)
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Recording") + " " + elapsed

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 8
        Rectangle {
            width: 7
            height: 7
            radius: 3.5
            color: Theme.systemRed
        }
        Text {
            objectName: "bannerClock"
            text: banner.elapsed
            textFormat: Text.PlainText
            color: Theme.primary
            font.family: Theme.monoFamily
            font.pointSize: 12 * Theme.ptScale
            font.weight: Font.DemiBold
        }
        // The bars stretch over the room between the clock and Stop.
        Item {
            Layout.fillWidth: true
            implicitHeight: 22
            clip: true
            Waveform {
                objectName: "bannerLevels"
                anchors.fill: parent
                spread: true
                levels: banner.levels
                color: Theme.systemRed
            }
        }
        SystemButton {
            objectName: "stopButton"
            text: qsTr("Stop")
            small: true
            prominent: true
            tint: Theme.systemRed
            onClicked: banner.stopRequested()
        }
    }
}
