import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Shell

// The red strip while a recording runs: what is recorded, the level bars, the time, Bookmark and Stop.
// Absent, taking no space, while nothing is recorded.
Rectangle {
    id: bar
    required property StatusBarModel model
    visible: model.visible
    implicitHeight: visible ? content.implicitHeight + 16 : 0
    radius: 12
    color: Qt.rgba(Theme.systemRed.r, Theme.systemRed.g, Theme.systemRed.b, 0.1)
    Accessible.role: Accessible.Grouping
    Accessible.name: title.text

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        Rectangle {
            Layout.preferredWidth: 8
            Layout.preferredHeight: 8
            radius: 4
            color: Theme.systemRed
        }
        Text {
            id: title
            text: bar.model.title
            textFormat: Text.PlainText
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * Theme.ptScale
            font.weight: Font.DemiBold
        }
        Item {
            // 18 bars are a little wider than the 90-point frame: they overflow it evenly.
            Layout.preferredWidth: 90
            Layout.preferredHeight: 22
            Waveform {
                anchors.centerIn: parent
                levels: bar.model.levels
                color: Theme.systemRed
            }
        }
        Text {
            objectName: "elapsed"
            text: bar.model.elapsedText
            textFormat: Text.PlainText
            color: Theme.secondary
            font.family: Theme.monoFamily
            font.pointSize: 12.5 * Theme.ptScale
        }
        Item { Layout.fillWidth: true }
        SystemButton {
            objectName: "bookmarkButton"
            small: true
            text: qsTr("Bookmark")
            onClicked: bar.model.bookmark()
        }
        SystemButton {
            objectName: "stopButton"
            small: true
            prominent: true
            tint: Theme.systemRed
            text: qsTr("Stop")
            onClicked: bar.model.stop()
        }
    }
}
