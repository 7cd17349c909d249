import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit
import Talvo.Shell

// The first-run sheet over the main window: open while the navigation state asks for it and there is an
// onboarding view to show in it (an empty sheet at every start would only be in the way); however it
// closes, the flag goes back to false.
Popup {
    id: sheet
    objectName: "onboardingSheet"
    required property ShellModel shell
    property Component content: null

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: 560
    height: 460
    padding: 0
    visible: shell.showOnboarding && content !== null
    onClosed: shell.showOnboarding = false

    background: Rectangle {
        radius: 14
        color: Theme.windowBackground
        border.color: Theme.hairline
    }

    Loader {
        anchors.fill: parent
        sourceComponent: sheet.content
    }
}
