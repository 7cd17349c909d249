import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Settings

// A tab's form: its groups one under the other, scrolling when taller than the window. A control that
// takes the keyboard focus is scrolled into view with its focus ring.
// qmllint disable unqualified
Flickable {
    id: flick
    required property SettingsTab tab
    /// Components for the tab's slot rows, by key.
    property var slots: ({})
    objectName: "form-" + tab.title
    contentWidth: width
    contentHeight: content.implicitHeight + 40
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    interactive: contentHeight > height
    Accessible.role: Accessible.Pane
    Accessible.name: tab.title
    ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    ColumnLayout {
        id: content
        x: 20
        y: 20
        width: flick.width - 40
        spacing: 18
        Repeater {
            model: flick.tab.sections
            FormGroup {
                required property FormSection modelData
                Layout.fillWidth: true
                section: modelData
                slots: flick.slots
            }
        }
    }

    /// Scrolls `item`, a control inside the form, into view with a margin for its focus ring.
    function reveal(item) {
        if (!item || !flick.visible)
            return
        let p = item
        while (p && p !== content)
            p = p.parent
        if (!p)
            return
        const at = item.mapToItem(content, 0, 0)
        const top = at.y + content.y - 8
        const bottom = at.y + content.y + item.height + 8
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top)
        else if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, bottom - flick.height)
    }
    Connections {
        target: flick.Window.window
        function onActiveFocusItemChanged() { flick.reveal(flick.Window.activeFocusItem) }
    }
}
