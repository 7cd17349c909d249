import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Talvo.Kit

// The question before a recording goes to the Trash. Open while `asking`; "Move to Trash" confirms,
// "Cancel", Escape or a click beside it cancel.
Dialog {
    id: dialog
    property bool asking: false
    property string question
    property string message
    signal confirmed()
    signal cancelled()

    modal: true
    anchors.centerIn: parent
    width: Math.min(360, parent ? parent.width - 40 : 360)
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    visible: asking
    // Closed by anything but a button: the question is answered with Cancel.
    onClosed: if (dialog.asking) dialog.cancelled()
    onOpened: cancelButton.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.hairline
        Shadow {
            anchors.fill: parent
            z: -1
            corner: 12
            blur: 14
            offsetY: 6
            color: Qt.rgba(0, 0, 0, 0.25)
        }
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.18) }

    ColumnLayout {
        anchors.fill: parent
        spacing: 14
        Accessible.role: Accessible.AlertMessage
        Accessible.name: dialog.question
        PlainLabel {
            objectName: "deleteQuestion"
            Layout.fillWidth: true
            text: dialog.question
            size: 13.5
            weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 3
        }
        PlainLabel {
            Layout.fillWidth: true
            text: dialog.message
            size: 12
            color: Theme.secondary
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            SystemButton {
                id: cancelButton
                objectName: "cancelButton"
                text: qsTr("Cancel")
                Keys.onEscapePressed: dialog.cancelled()
                onClicked: dialog.cancelled()
            }
            SystemButton {
                objectName: "trashButton"
                text: qsTr("Move to Trash")
                prominent: true
                tint: Theme.systemRed
                onClicked: dialog.confirmed()
            }
        }
    }
}
