import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit

// One recording in the list: its title, its length and meeting app (or, under the pointer, a trash
// button, never while it is being recorded), its status badge, and up to two lines of preview. Filled
// faintly under the pointer and a little more when selected. The page attaches the click that selects
// it and the context menu; the row only asks for deletion through `deleteRequested`.
Rectangle {
    id: row
    property string title
    property string meta
    property string preview
    property string badge: "none"
    property string badgeText
    property bool recording: false
    property bool selected: false
    /// The list has the keyboard focus and this is its selected row.
    property bool focused: false
    readonly property bool hovering: hover.hovered
    signal deleteRequested()

    implicitHeight: content.implicitHeight + 16
    radius: 9
    color: selected ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.09)
         : hovering ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.04) : "transparent"
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: {
        let parts = meta
        for (const part of [badgeText, preview])
            if (part !== "")
                parts = parts === "" ? part : parts + ", " + part
        return parts
    }
    Accessible.selected: selected

    HoverHandler { id: hover }
    // Inside the row, so the list's clipping never cuts it.
    FocusRing {
        shown: row.focused
        anchors.margins: 1
        radius: 8
    }

    ColumnLayout {
        id: content
        x: 9
        y: 8
        width: row.width - 18
        spacing: 3

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            PlainLabel {
                // Takes what the meta text and the badge leave, never their room.
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumWidth: 20
                text: row.title
                size: 12.5
                weight: Font.DemiBold
                maximumLineCount: 1
                // Titles in any script start at the row's leading edge, like every other row.
                horizontalAlignment: Text.AlignLeft
                Accessible.ignored: true
            }
            Item { Layout.minimumWidth: 4; Layout.fillWidth: false; implicitWidth: 4 }
            PressableButton {
                id: trash
                objectName: "trashButton"
                visible: row.hovering && !row.recording
                text: qsTr("Delete")
                pressedScale: 0.9
                implicitWidth: 16
                implicitHeight: 16
                focusPolicy: Qt.NoFocus
                activeFocusOnTab: false
                contentItem: SymbolIcon {
                    name: "trash"
                    size: 11
                    color: trash.hovered ? Theme.primary : Theme.secondary
                }
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Delete")
                ToolTip.delay: 500
                onClicked: row.deleteRequested()
            }
            Text {
                objectName: "metaText"
                visible: !trash.visible && text !== ""
                text: row.meta
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: Theme.monoFamily
                font.pointSize: 10.5 * Theme.ptScale
                Layout.minimumWidth: implicitWidth
                Accessible.ignored: true
            }
            StatusBadge {
                Layout.minimumWidth: implicitWidth
                kind: row.badge
                text: row.badgeText
                size: 10.5
            }
        }
        PlainLabel {
            objectName: "previewText"
            Layout.fillWidth: true
            visible: row.preview !== ""
            text: row.preview
            size: 11.5
            color: Theme.secondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            Accessible.ignored: true
        }
    }
}
