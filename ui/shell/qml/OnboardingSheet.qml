import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit
import Talvo.Shell

// The first-run sheet over the main window: open while the navigation state asks for it; however it
// closes, the flag goes back to false.
Popup {
    id: sheet
    required property ShellModel shell
    property Component content: null

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: 560
    height: 460
    padding: 0
    visible: shell.showOnboarding
    onClosed: shell.showOnboarding = false

    background: Rectangle {
        radius: 14
        color: Theme.windowBackground
        border.color: Theme.hairline
    }

    Loader {
        anchors.fill: parent
        sourceComponent: sheet.content
        active: sheet.content !== null
    }
    SystemButton {
        objectName: "onboardingClose"
        visible: sheet.content === null
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        text: qsTr("Close")
        onClicked: sheet.close()
    }
}
