import QtQuick
import Talvo.Kit
import Talvo.Shell

// One of the two places a page is shown in. A page comes in rising 6 points into place while it fades
// in; the page it replaces sinks 6 points while it fades out, then is unloaded. A page on its way out
// takes no input and no focus.
Loader {
    id: slot
    required property ShellModel shell
    /// Section name → {source, model}, as the window was given them.
    property var pageSources: ({})
    /// The page of a section that was given none.
    property Component fallback: null
    property string shownSection: ""
    property bool leaving: false

    enabled: !leaving
    visible: status === Loader.Ready
    z: leaving ? 0 : 1

    /// Builds a fresh page for `section` and lets it come in.
    function show(section) {
        exit.stop()
        leaving = false
        shownSection = section
        sourceComponent = null
        source = ""
        const given = pageSources[section]
        if (given !== undefined)
            setSource(given.source, {model: given.model, shell: slot.shell})
        else
            sourceComponent = fallback
    }

    /// Lets the page go out, then drops it.
    function leave() {
        enter.stop()
        if (status === Loader.Null)
            return
        leaving = true
        if (Theme.motion > 0)
            exit.restart()
        else
            unload()
    }

    function unload() {
        leaving = false
        shownSection = ""
        sourceComponent = null
        source = ""
    }

    onLoaded: {
        if (item.hasOwnProperty("section"))
            item.section = shownSection
        if (item.hasOwnProperty("title"))
            item.title = slot.shell.title
        if (item.hasOwnProperty("shell"))
            item.shell = slot.shell
        opacity = 0
        y = 6
        enter.restart()
    }

    ParallelAnimation {
        id: enter
        NumberAnimation { target: slot; property: "opacity"; to: 1; duration: 200 * Theme.motion; easing.type: Easing.OutCubic }
        NumberAnimation { target: slot; property: "y"; to: 0; duration: 200 * Theme.motion; easing.type: Easing.OutCubic }
    }
    SequentialAnimation {
        id: exit
        ParallelAnimation {
            NumberAnimation { target: slot; property: "opacity"; to: 0; duration: 200 * Theme.motion; easing.type: Easing.OutCubic }
            NumberAnimation { target: slot; property: "y"; to: 6; duration: 200 * Theme.motion; easing.type: Easing.OutCubic }
        }
        ScriptAction { script: slot.unload() }
    }
}
