import QtQuick
import QtQuick.Window
import Talvo.Kit
import Talvo.Shell

// The main window: the rail at the left and, beside it on a rounded sheet, the page of the current
// section, rebuilt whenever the section changes. The toast floats over everything.
Window {
    id: window
    required property ShellModel shell
    /// Pages by section name; a section without one shows an empty page.
    property var pages: ({})
    /// Pages given by the application: section name → {source: URL of the page's QML, model: its
    /// view-model, set as the page's `model`}.
    property var pageSources: ({})
    /// What the onboarding sheet shows.
    property Component onboarding: null

    width: 1240
    height: 800
    minimumWidth: 1040
    minimumHeight: 620
    title: shell.title
    color: Theme.underPageBackground

    function pageFor(section) {
        return window.pages[section] !== undefined ? window.pages[section] : emptyPage
    }

    Component {
        id: emptyPage
        EmptyPage {}
    }

    SidebarRail {
        id: rail
        shell: window.shell
        width: 214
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

        Loader {
            id: page
            objectName: "page"
            property string shownSection: ""
            width: parent.width
            height: parent.height

            function rebuild() {
                shownSection = window.shell.section
                sourceComponent = null
                source = ""
                const given = window.pageSources[shownSection]
                if (given !== undefined)
                    setSource(given.source, {model: given.model, shell: window.shell})
                else
                    sourceComponent = window.pageFor(shownSection)
            }
            Component.onCompleted: rebuild()
            onLoaded: {
                if (item.hasOwnProperty("section"))
                    item.section = shownSection
                if (item.hasOwnProperty("title"))
                    item.title = window.shell.title
                if (item.hasOwnProperty("shell"))
                    item.shell = window.shell
                item.opacity = 0
                item.y = 6
                enter.restart()
            }
            ParallelAnimation {
                id: enter
                NumberAnimation { target: page.item; property: "opacity"; to: 1; duration: 200 * Theme.motion; easing.type: Easing.OutCubic }
                NumberAnimation { target: page.item; property: "y"; to: 0; duration: 200 * Theme.motion; easing.type: Easing.OutCubic }
            }
            Connections {
                target: window.shell
                function onSectionChanged() { page.rebuild() }
            }
        }
    }

    ToastView {}

    OnboardingSheet {
        shell: window.shell
        content: window.onboarding
    }
}
