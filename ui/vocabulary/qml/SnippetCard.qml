import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Vocabulary

// One snippet: its phrase in quotes and the first four lines of its text. "Edit" and "Remove" show while
// the pointer is over the card or the keyboard is on them; they always keep their room, so the card
// does not change size when they appear.
Item {
    id: card
    property string snippetId
    property string quotedTrigger
    property string text
    readonly property bool showButtons: hover.hovered || edit.activeFocus || remove.activeFocus
    signal editRequested(string snippetId)
    signal removeRequested(string snippetId)

    implicitHeight: Math.max(96, column.implicitHeight + 28)
    Accessible.role: Accessible.ListItem
    Accessible.name: card.quotedTrigger

    HoverHandler { id: hover }
    CardFrame { anchors.fill: parent }

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8
        RowLayout {
            width: parent.width
            spacing: 6
            SymbolIcon {
                name: "mic.fill"
                size: 10
                color: Theme.tintCoral
            }
            PlainLabel {
                objectName: "trigger"
                Layout.fillWidth: true
                // A right-to-left phrase reads in its own order but starts beside the symbol.
                horizontalAlignment: Text.AlignLeft
                text: card.quotedTrigger
                size: 13
                weight: Font.DemiBold
            }
            Row {
                spacing: 8
                opacity: card.showButtons ? 1 : 0
                IconButton {
                    id: edit
                    objectName: "editButton"
                    symbol: "pencil"
                    text: qsTr("Edit")
                    // Which snippet: a reader reaches the button, not the card.
                    Accessible.description: card.quotedTrigger
                    onClicked: card.editRequested(card.snippetId)
                }
                IconButton {
                    id: remove
                    objectName: "removeButton"
                    symbol: "trash"
                    text: qsTr("Remove")
                    Accessible.description: card.quotedTrigger
                    onClicked: card.removeRequested(card.snippetId)
                }
            }
        }
        PlainLabel {
            objectName: "expansion"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: card.text
            size: 12.5
            color: Theme.secondary
            wrapMode: Text.Wrap
            maximumLineCount: 4
        }
    }
}
