import QtQml.Models
import QtQuick
import QtQuick.Window
import Talvo.Kit
import Talvo.Shell

// The main window: the rail at the left and, beside it on a rounded sheet, the page of the current
// section, rebuilt whenever the section changes. The toast floats over everything.
Window {
    id: window
    required property ShellModel shell
    /// Pages given by the application: section name → {source: URL of the page's QML, model: its
    /// view-model, set as the page's `model`}.
    property var pageSources: ({})
    /// The menu commands: [{sequence: portable key text, action: the QAction it triggers}].
    property var commands: []
    /// What the onboarding sheet shows: {source: URL of its QML, model: its view-model}.
    property var onboarding: null

    width: 1240
    height: 800
    minimumWidth: 1040
    minimumHeight: 620
    title: shell.windowTitle
    color: Theme.underPageBackground
    // Closing the window while the first-run sheet is open leaves the user not onboarded: the sheet
    // comes back at the next start.
    onClosing: shell.showOnboarding = false

    Component {
        id: emptyPage
        EmptyPage {}
    }

    SidebarRail {
        id: rail
        objectName: "rail"
        shell: window.shell
        // As designed; wider where the desktop's larger text needs it for a row's name and count, up to
        // half as wide again at twice the text, so the page keeps its room at the window's least width.
        width: Math.max(214, Math.min(implicitWidth, Math.round(214 * (1 + (Theme.textScale - 1) / 2))))
        height: parent.height
        footer: TalkCard {
            width: rail.width - 20
            talk: window.shell.talk
        }
    }

    Item {
        id: pageArea
        objectName: "pageArea"
        x: rail.width
        width: parent.width - rail.width
        height: parent.height
        clip: true

        Rectangle {
            // The sheet's right corners lie beyond the clip, so only the left ones are round.
            anchors.fill: parent
            anchors.rightMargin: -radius
            radius: 18
            color: Theme.windowBackground
        }

        // Two places take turns, so the page that leaves can fade out while the new one comes in.
        property PageSlot current: first
        function rebuild() {
            const leaving = current
            current = leaving === first ? second : first
            current.show(window.shell.section)
            leaving.leave()
        }
        Component.onCompleted: current.show(window.shell.section)
        Connections {
            target: window.shell
            function onSectionChanged() { pageArea.rebuild() }
        }

        PageSlot {
            id: first
            objectName: pageArea.current === first ? "page" : "leavingPage"
            width: parent.width
            height: parent.height
            shell: window.shell
            pageSources: window.pageSources
            fallback: emptyPage
        }
        PageSlot {
            id: second
            objectName: pageArea.current === second ? "page" : "leavingPage"
            width: parent.width
            height: parent.height
            shell: window.shell
            pageSources: window.pageSources
            fallback: emptyPage
        }
    }

    // The settings command; the rail's link shows its key.
    Shortcut {
        sequence: "Ctrl+,"
        onActivated: window.shell.openSettings()
    }

    Instantiator {
        model: window.commands
        delegate: Shortcut {
            required property var modelData
            sequence: modelData.sequence
            onActivated: modelData.action.trigger()
        }
    }
    // Closing only hides the window; Talvo goes on in the tray.
    Shortcut {
        sequence: "Ctrl+W"
        onActivated: window.close()
    }

    ToastView {}

    OnboardingSheet {
        shell: window.shell
        content: window.onboarding
    }
}
