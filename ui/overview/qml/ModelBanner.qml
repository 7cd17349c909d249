import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Overview

// While no speech model is installed: the offer to download the recommended one, or the progress of
// the first download under way. Nothing once a model is installed.
Rectangle {
    id: banner
    required property ModelBannerModel model
    visible: model !== null && model.visible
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
                text: banner.model ? banner.model.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pointSize: Theme.pt(13)
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: banner.model ? banner.model.subtitle : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: Theme.pt(11.5)
            }
        }
        RowLayout {
            visible: banner.model !== null && banner.model.downloading
            spacing: 8
            ProgressLine { Layout.preferredWidth: 140; value: banner.model ? banner.model.progress : 0 }
            Text {
                objectName: "bannerPercent"
                text: banner.model ? banner.model.percent : ""
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: Theme.monoFamily
                font.pointSize: Theme.pt(11)
            }
        }
        SystemButton {
            objectName: "bannerDownload"
            visible: banner.model !== null && !banner.model.downloading
            prominent: true
            text: banner.model ? banner.model.buttonText : ""
            onClicked: banner.model.download()
        }
    }
}
