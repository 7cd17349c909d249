import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Talvo.Kit
import Talvo.Vocabulary

// The sheet that edits one snippet. Nothing reaches the library before "Save" (or Return in the phrase
// field); "Cancel" and Escape leave the snippet as it was. A text too long to lay out at every keystroke
// shows its start, read-only, and is saved whole with the phrase.
Popup {
    id: sheet
    required property SnippetsModel model
    property string snippetId
    property string wholeText // the stored text, while the field shows only its start
    readonly property bool canSave: sheet.model.canAdd(trigger.text, expansion.text)

    /// Shows the sheet on the snippet's stored phrase and text.
    function edit(id) {
        sheet.snippetId = id
        // Copied into a plain object, whose keys the QML tools can look up.
        const stored = Object.assign({}, sheet.model.snippet(id))
        trigger.text = stored.trigger
        sheet.wholeText = stored.editable ? "" : stored.text
        expansion.readOnly = !stored.editable
        expansion.text = stored.editable ? stored.text : stored.shownText
        sheet.open()
        trigger.forceActiveFocus(Qt.OtherFocusReason)
    }
    function save() {
        const text = expansion.readOnly ? sheet.wholeText : expansion.text
        if (sheet.canSave && sheet.model.saveSnippet(sheet.snippetId, trigger.text, text))
            sheet.close()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 460
    padding: 20
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        radius: 12
        color: Theme.windowBackground
        border.width: 1
        border.color: Theme.hairline
    }

    // A child rather than the contentItem: the fields' ids must exist at once, and the popup sizes itself
    // to its one child.
    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Edit Snippet")
        PlainLabel {
            text: qsTr("Edit Snippet")
            size: 13.5
            weight: Font.DemiBold
        }
        WordsField {
            id: trigger
            objectName: "editorTrigger"
            Layout.fillWidth: true
            placeholderText: qsTr("When I say…")
            onAccepted: sheet.save()
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(140, expansion.implicitHeight + 12)
            Layout.maximumHeight: 260
            radius: 8
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05)
            FocusRing {
                shown: expansion.activeFocus
                radius: 10
            }
            ScrollView {
                anchors.fill: parent
                anchors.margins: 6
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                TextArea {
                    id: expansion
                    objectName: "editorText"
                    padding: 0
                    background: null
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: Theme.primary
                    selectByMouse: true
                    font.family: Theme.fontFamily
                    font.pointSize: 13 * Theme.ptScale
                    Accessible.name: qsTr("Text")
                    Keys.onTabPressed: (event) => nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: (event) => nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            SystemButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: sheet.close()
            }
            SystemButton {
                objectName: "saveButton"
                text: qsTr("Save")
                prominent: true
                enabled: sheet.canSave
                opacity: enabled ? 1 : 0.45
                onClicked: sheet.save()
            }
        }
    }
}
