import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Shell

// The orange notice while the microphone or key access is missing, with a button for each missing one.
Rectangle {
    id: banner
    required property PermissionBannerModel model
    visible: model.visible
    implicitHeight: visible ? content.implicitHeight + 24 : 0
    radius: 14
    color: Qt.rgba(Theme.systemOrange.r, Theme.systemOrange.g, Theme.systemOrange.b, 0.1)
    Accessible.role: Accessible.Grouping
    Accessible.name: heading.text

    RowLayout {
        id: content
        // The page's layout gives a hidden banner no size. Laid out at none, the wrapped line would
        // break at every word and change its height on each pass, which Qt stops as a polish loop at
        // every font change; hidden, the row keeps its natural size instead.
        x: 12
        y: 12
        width: banner.visible ? banner.width - 24 : implicitWidth
        height: banner.visible ? banner.height - 24 : implicitHeight
        spacing: 12

        IconBadge {
            symbol: "exclamationmark"
            color: Theme.systemOrange
            size: 22
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                id: heading
                Layout.fillWidth: true
                text: qsTr("Finish setup to start dictating")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pointSize: 13 * Theme.ptScale
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "bannerDetail"
                Layout.fillWidth: true
                text: banner.model.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * Theme.ptScale
            }
        }
        SystemButton {
            objectName: "allowMicrophone"
            visible: banner.model.showMicrophone
            text: qsTr("Allow Microphone")
            onClicked: banner.model.allowMicrophone()
        }
        SystemButton {
            objectName: "allowAccessibility"
            visible: banner.model.showAccessibility
            prominent: true
            text: qsTr("Allow Accessibility")
            onClicked: banner.model.allowAccessibility()
        }
    }
}
