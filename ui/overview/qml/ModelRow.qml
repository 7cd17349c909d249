import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit

// One speech model of the picker: its state, name, size and the action its state offers. Delete asks
// first.
Rectangle {
    id: row
    required property int index
    required property string name
    required property string size
    required property string detail
    required property bool recommended
    required property string installState
    required property real progress
    required property string percent
    required property string message
    required property bool inUse
    required property string deleteTitle
    required property string deleteMessage
    /// What the row acts on: the picker's model.
    required property var picker
    property bool compact: false
    property bool confirmDelete: false
    /// Whether the keyboard was on the row's action when its state changed: a button that goes with its
    /// state (Cancel when a download ends) would otherwise keep the focus while hidden, and the next Tab
    /// would start again at the top of the window.
    property bool actionHadFocus: false

    function noteActionFocus(button) {
        if (button.activeFocus)
            row.actionHadFocus = true
        else if (button.visible)
            row.actionHadFocus = false
    }
    function refocusAction() {
        if (!row.actionHadFocus)
            return
        const focused = row.Window.activeFocusItem
        if (focused && focused !== row.Window.contentItem && focused.visible)
            return
        for (const button of [downloadButton, cancelButton, useButton, trashButton]) {
            if (button.visible) {
                button.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }
    // After the state's bindings have shown the new action.
    onInstallStateChanged: refocus.restart()
    Timer {
        id: refocus
        interval: 0
        onTriggered: row.refocusAction()
    }

    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: Theme.cardBackground
    border.width: 1
    border.color: inUse ? Qt.rgba(Theme.tintGreen.r, Theme.tintGreen.g, Theme.tintGreen.b, 0.5) : Theme.hairline
    Accessible.role: Accessible.Grouping
    Accessible.name: name

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        SymbolIcon {
            objectName: "statusSymbol"
            name: row.inUse ? "checkmark.circle.fill" : "waveform.circle"
            size: 22
            color: row.inUse ? Theme.tintGreen : Theme.secondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // The name, size and badge wrap onto a second line where the row is narrow (the compact
            // picker beside a download's progress).
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    id: nameText
                    text: row.name
                    textFormat: Text.PlainText
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pointSize: 13 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
                Text {
                    height: nameText.height
                    verticalAlignment: Text.AlignVCenter
                    text: row.size
                    textFormat: Text.PlainText
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pointSize: 11 * Theme.ptScale
                }
                Item {
                    visible: row.recommended
                    width: recommendedBadge.width
                    height: nameText.height
                    Rectangle {
                        id: recommendedBadge
                        objectName: "recommendedBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        width: badge.implicitWidth + 10
                        height: badge.implicitHeight + 2
                        radius: height / 2
                        color: Qt.rgba(Theme.tintBlue.r, Theme.tintBlue.g, Theme.tintBlue.b, 0.12)
                        Text {
                            id: badge
                            anchors.centerIn: parent
                            text: qsTr("Recommended")
                            textFormat: Text.PlainText
                            color: Theme.tintBlue
                            font.family: Theme.fontFamily
                            font.pointSize: 10 * Theme.ptScale
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                visible: !row.compact
                text: row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * Theme.ptScale
            }
            Text {
                objectName: "failure"
                Layout.fillWidth: true
                visible: row.installState === "failed" && row.message !== ""
                text: row.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.systemOrange
                font.family: Theme.fontFamily
                font.pointSize: 11 * Theme.ptScale
            }
        }
        RowLayout {
            visible: row.installState === "downloading"
            spacing: 8
            ProgressLine { Layout.preferredWidth: 110; value: row.progress }
            Text {
                objectName: "percent"
                text: row.percent
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: Theme.monoFamily
                font.pointSize: 11 * Theme.ptScale
            }
            PressableButton {
                id: cancelButton
                objectName: "cancel"
                onActiveFocusChanged: row.noteActionFocus(cancelButton)
                implicitWidth: 18
                implicitHeight: 18
                text: qsTr("Cancel")
                ToolTip.visible: hovered
                ToolTip.text: text
                ToolTip.delay: 500
                onClicked: row.picker.cancel(row.index)
                contentItem: SymbolIcon { name: "xmark.circle.fill"; size: 14; color: Theme.secondary }
            }
        }
        SystemButton {
            id: downloadButton
            objectName: "download"
            onActiveFocusChanged: row.noteActionFocus(downloadButton)
            visible: row.installState === "failed" || row.installState === "notInstalled"
            prominent: true
            text: qsTr("Download")
            onClicked: row.picker.download(row.index)
        }
        RowLayout {
            visible: row.installState === "installed"
            spacing: 8
            Text {
                objectName: "inUse"
                visible: row.inUse
                text: qsTr("In use")
                textFormat: Text.PlainText
                color: Theme.tintGreen
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * Theme.ptScale
                font.weight: Font.Medium
            }
            SystemButton {
                id: useButton
                objectName: "use"
                onActiveFocusChanged: row.noteActionFocus(useButton)
                visible: !row.inUse
                text: qsTr("Use")
                onClicked: row.picker.use(row.index)
            }
            PressableButton {
                id: trashButton
                objectName: "trash"
                onActiveFocusChanged: row.noteActionFocus(trashButton)
                implicitWidth: 22
                implicitHeight: 22
                text: qsTr("Delete model")
                ToolTip.visible: hovered
                ToolTip.text: text
                ToolTip.delay: 500
                onClicked: row.confirmDelete = true
                contentItem: SymbolIcon { name: "trash"; size: 13; color: Theme.secondary }
            }
        }
    }

    // The confirmation: the row's own small sheet over the window.
    Popup {
        id: confirm
        objectName: "confirmDelete"
        parent: row.Window.contentItem
        anchors.centerIn: parent
        modal: true
        visible: row.confirmDelete
        onClosed: row.confirmDelete = false
        padding: 18
        background: Rectangle { radius: 12; color: Theme.cardBackground; border.color: Theme.hairline }
        contentItem: ColumnLayout {
            spacing: 10
            Text {
                text: row.deleteTitle
                textFormat: Text.PlainText
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pointSize: 13 * Theme.ptScale
                font.weight: Font.DemiBold
            }
            Text {
                Layout.maximumWidth: 320
                text: row.deleteMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * Theme.ptScale
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                SystemButton {
                    objectName: "confirmCancel"
                    text: qsTr("Cancel")
                    onClicked: confirm.close()
                }
                SystemButton {
                    objectName: "confirmDeleteButton"
                    text: qsTr("Delete")
                    onClicked: {
                        row.picker.remove(row.index)
                        confirm.close()
                    }
                }
            }
        }
    }
}
