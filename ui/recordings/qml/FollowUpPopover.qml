import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Recordings

// The follow-up e-mail of a meeting, opened below its button: the draft as selectable plain text with
// "Copy" and "Open in Email App", or, without a draft, the button that writes one. Escape or a click
// outside closes it; a draft being written is still stored when it closes.
Popup {
    id: popover
    required property RecordingInspectorModel inspector
    width: 380
    padding: 16
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    background: Item {
        Shadow {
            anchors.fill: parent
            corner: 12
            blur: 10
            offsetY: 3
            color: Qt.rgba(0, 0, 0, 0.16)
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.cardBackground
            border.width: 1
            border.color: Theme.hairline
        }
    }

    ColumnLayout {
        width: popover.availableWidth
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Follow-up email")

        CapsLabel {
            text: qsTr("Follow-up email")
        }
        Flickable {
            id: draftScroll
            objectName: "draftScroll"
            visible: popover.inspector.draft !== ""
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(280, draftText.implicitHeight)
            contentWidth: width
            contentHeight: draftText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            TextEdit {
                id: draftText
                objectName: "draftText"
                width: draftScroll.width
                text: popover.inspector.draft
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignLeft
                color: Theme.primary
                selectionColor: Theme.focusRing
                font.family: Theme.fontFamily
                font.pointSize: 13 * Theme.ptScale
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Follow-up email")
            }
        }
        RowLayout {
            visible: popover.inspector.draft !== ""
            SystemButton {
                objectName: "copyDraft"
                text: qsTr("Copy")
                onClicked: popover.inspector.copyDraft()
            }
            SystemButton {
                objectName: "openDraft"
                text: qsTr("Open in Email App")
                onClicked: popover.inspector.openDraft()
            }
            Item { Layout.fillWidth: true }
        }
        Text {
            visible: popover.inspector.draft === ""
            text: qsTr("No draft yet.")
            textFormat: Text.PlainText
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * Theme.ptScale
        }
        SystemButton {
            objectName: "writeDraft"
            visible: popover.inspector.draft === ""
            enabled: !popover.inspector.draftWorking
            opacity: enabled ? 1 : 0.5
            text: popover.inspector.draftWorking ? qsTr("Writing\u2026") : qsTr("Write Draft")
            onClicked: popover.inspector.writeDraft()
        }
    }
}
