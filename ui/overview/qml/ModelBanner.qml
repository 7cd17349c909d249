import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Overview

// The offer to download the recommended speech model, or the progress of the download under way.
Rectangle {
    id: banner
    property string title
    property string subtitle
    property bool downloading: false
    property real progress: 0
    property string percent
    property string buttonText
    /// Why the last download failed; empty: nothing failed.
    property string failure
    signal download()
    implicitHeight: visible ? content.implicitHeight + 24 : 0
    radius: 14
    color: Qt.rgba(Theme.tintBlue.r, Theme.tintBlue.g, Theme.tintBlue.b, 0.08)
    Accessible.role: Accessible.Grouping
    Accessible.name: heading.text

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        IconBadge { symbol: "waveform"; color: Theme.tintBlue; size: 26 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                id: heading
                objectName: "bannerTitle"
                Layout.fillWidth: true
                text: banner.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pointSize: 13 * Theme.ptScale
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: banner.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * Theme.ptScale
            }
            WarningLine {
                objectName: "bannerFailure"
                Layout.fillWidth: true
                visible: banner.failure !== ""
                text: banner.failure
            }
        }
        RowLayout {
            visible: banner.downloading
            spacing: 8
            ProgressLine { Layout.preferredWidth: 140; value: banner.progress }
            Text {
                objectName: "bannerPercent"
                text: banner.percent
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: Theme.monoFamily
                font.pointSize: 11 * Theme.ptScale
            }
        }
        SystemButton {
            objectName: "bannerDownload"
            visible: !banner.downloading
            prominent: true
            text: banner.buttonText
            onClicked: banner.download()
        }
    }
}
