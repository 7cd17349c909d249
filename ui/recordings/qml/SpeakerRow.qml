import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Recordings

// One speaker of a meeting: the speaker's colour, the name as a button that turns into a name field,
// and the share of the words. Return in the field renames the speaker everywhere (the rule is the
// inspector's), Escape leaves it as it was; each new edit starts from the rule again.
RowLayout {
    id: row
    required property string name
    required property string shareText
    /// Decides what the field starts with and whether Return renames.
    required property RecordingInspectorModel inspector
    property bool editing: false
    spacing: 8

    function beginRename() {
        field.text = row.inspector.renameDraft(row.name)
        row.editing = true
        field.forceActiveFocus()
    }

    Rectangle {
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: 8
        implicitHeight: 8
        radius: 4
        color: Theme.speakerColor(row.name)
    }
    PressableButton {
        id: nameButton
        objectName: "speakerName"
        visible: !row.editing
        // A long name is cut short and leaves the share its room.
        Layout.maximumWidth: Math.max(0, row.width - 16 - 2 * row.spacing - share.implicitWidth - 8)
        Layout.alignment: Qt.AlignVCenter
        text: row.name
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight + 2
        pressedScale: 0.98
        ringRadius: 4
        Accessible.name: qsTr("Rename")
        Accessible.description: row.name
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: qsTr("Rename")
        onClicked: row.beginRename()
        contentItem: Text {
            text: nameButton.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * Theme.ptScale
            font.weight: Font.Medium
        }
    }
    TextField {
        id: field
        objectName: "speakerField"
        visible: row.editing
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        implicitHeight: 22
        topPadding: 2
        bottomPadding: 2
        leftPadding: 6
        rightPadding: 6
        placeholderText: qsTr("Name")
        placeholderTextColor: Theme.tertiary
        color: Theme.primary
        selectByMouse: true
        font.family: Theme.fontFamily
        font.pointSize: 11.5 * Theme.ptScale
        Accessible.name: qsTr("Name")
        background: Rectangle {
            radius: 5
            color: Theme.cardBackground
            border.width: 1
            border.color: field.activeFocus ? Theme.focusRing : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.2)
        }
        Keys.onReturnPressed: {
            row.inspector.commitRename(row.name, field.text)
            row.editing = false
        }
        Keys.onEnterPressed: {
            row.inspector.commitRename(row.name, field.text)
            row.editing = false
        }
        Keys.onEscapePressed: row.editing = false
    }
    Item {
        visible: !row.editing
        Layout.fillWidth: true
    }
    Text {
        id: share
        Layout.alignment: Qt.AlignVCenter
        text: row.shareText
        textFormat: Text.PlainText
        color: Theme.secondary
        font.family: Theme.monoFamily
        font.pointSize: 11 * Theme.ptScale
    }
}
