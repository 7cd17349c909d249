import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit
import Talvo.Shell

// The first-run sheet over the main window: open while the navigation state asks for it and there is an
// onboarding view to show in it (an empty sheet at every start would only be in the way). Only the view
// closes it, by clearing the flag: Escape and clicks beside it do nothing. It is as large as its view,
// but never taller than the window; the view scrolls for the rest. The view is made anew at each opening.
Popup {
    id: sheet
    objectName: "onboardingSheet"
    required property ShellModel shell
    /// {source: URL of the view's QML, model: its view-model, set as the view's `model`}; null: no view.
    property var content: null

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: loader.implicitWidth
    height: Math.min(loader.implicitHeight, parent.height - 40)
    padding: 0
    visible: shell.showOnboarding && !!content
    onAboutToShow: loader.setSource(content.source, {model: content.model})
    onClosed: {
        loader.source = ""
        shell.showOnboarding = false
    }

    background: Rectangle {
        radius: 14
        color: Theme.windowBackground
        border.color: Theme.hairline
    }

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
    }
}
