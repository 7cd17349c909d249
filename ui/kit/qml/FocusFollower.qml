import QtQuick

// Keeps the control with the keyboard focus inside `flickable`'s view, its focus ring included: Tab into
// a row below the fold scrolls the page to it. Place it anywhere in the same window.
Item {
    id: root
    required property Flickable flickable
    /// Room kept around the control: its focus ring lies 3 outside it.
    property real margin: 6

    visible: false

    function follow() {
        const item = root.Window.window ? root.Window.window.activeFocusItem : null
        const content = root.flickable.contentItem
        if (!item || !content || root.flickable.height <= 0)
            return
        let inside = item.parent
        while (inside && inside !== content)
            inside = inside.parent
        if (!inside)
            return
        const area = item.mapToItem(content, 0, 0, item.width, item.height)
        const top = area.y - root.margin
        const bottom = area.y + area.height + root.margin
        const view = root.flickable.height
        const lowest = Math.max(0, root.flickable.contentHeight - view)
        if (top < root.flickable.contentY)
            root.flickable.contentY = Math.max(0, Math.min(top, lowest))
        else if (bottom > root.flickable.contentY + view)
            root.flickable.contentY = Math.max(0, Math.min(bottom - view, lowest))
    }

    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { root.follow() }
    }
}
