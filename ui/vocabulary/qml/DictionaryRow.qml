pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Vocabulary

// One word of the dictionary: its written form, the mishearings it fixes as chips, and (shown while the
// pointer is over the row or the keyboard is on its buttons) "Add mishearings" and "Remove". Rows
// together draw one card: the first has its top corners, the last its bottom ones and no divider.
Item {
    id: row
    required property int index
    required property string entryId
    required property string written
    required property var variants
    required property bool editing
    required property string draft
    required property DictionaryModel dictionary
    readonly property bool first: index === 0
    readonly property bool last: ListView.view ? index === ListView.view.count - 1 : true
    readonly property bool showButtons: hover.hovered || edit.activeFocus || remove.activeFocus

    implicitHeight: Math.max(content.implicitHeight, 30) + 20
    Accessible.role: Accessible.ListItem
    Accessible.name: row.written

    HoverHandler { id: hover }

    Item {
        // This row's slice of the card: the card reaches past the slice where it goes on.
        anchors.fill: parent
        clip: true
        CardFrame {
            y: row.first ? 0 : -20
            width: parent.width
            height: parent.height - y + (row.last ? 0 : 20)
        }
    }

    RowLayout {
        id: content
        x: 14
        width: parent.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        PlainLabel {
            objectName: "written"
            Layout.maximumWidth: content.width * 0.4
            text: row.written
            size: 14
            weight: Font.DemiBold
        }

        WordsField {
            id: draftField
            objectName: "draftField"
            visible: row.editing
            Layout.fillWidth: true
            placeholderText: qsTr("Sometimes heard as")
            text: row.draft
            onTextEdited: row.dictionary.setDraft(row.entryId, text)
            onAccepted: row.dictionary.saveMishearings(row.entryId)
        }
        SystemButton {
            objectName: "doneButton"
            visible: row.editing
            text: qsTr("Done")
            onClicked: row.dictionary.saveMishearings(row.entryId)
        }

        Flow {
            objectName: "chips"
            visible: !row.editing && row.variants.length > 0
            Layout.fillWidth: true
            spacing: 4
            PlainLabel {
                height: 18
                verticalAlignment: Text.AlignVCenter
                text: qsTr("also fixes")
                size: 11.5
                color: Theme.tertiary
            }
            Repeater {
                model: row.variants
                Rectangle {
                    required property string modelData
                    objectName: "chip"
                    width: Math.min(chipText.implicitWidth + 12, content.width * 0.5)
                    height: 18
                    radius: height / 2
                    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.06)
                    PlainLabel {
                        id: chipText
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 12)
                        text: parent.modelData
                        size: 11.5
                        color: Theme.secondary
                    }
                }
            }
        }
        Item {
            visible: !row.editing && row.variants.length === 0
            Layout.fillWidth: true
        }
        Row {
            visible: !row.editing
            spacing: 10
            opacity: row.showButtons ? 1 : 0
            IconButton {
                id: edit
                objectName: "editButton"
                symbol: "pencil"
                text: qsTr("Add mishearings")
                // Which word: a reader reaches the button, not the row.
                Accessible.description: row.written
                onClicked: {
                    row.dictionary.editMishearings(row.entryId)
                    draftField.forceActiveFocus(Qt.OtherFocusReason)
                }
            }
            IconButton {
                id: remove
                objectName: "removeButton"
                symbol: "trash"
                text: qsTr("Remove")
                Accessible.description: row.written
                onClicked: row.dictionary.removeEntry(row.entryId)
            }
        }
    }

    Rectangle {
        objectName: "divider"
        visible: !row.last
        x: 14
        width: parent.width - 14
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.hairline
    }
}
