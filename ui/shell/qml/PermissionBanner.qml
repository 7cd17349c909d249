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
        anchors.fill: parent
        anchors.margins: 12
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
                Layout.fillWidth: true
                text: qsTr("Accessibility lets Talvo notice the key and type into other apps.")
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
