import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit
import Talvo.Recordings

// One speaker of a meeting: the speaker's colour, the name as a button that turns into a name field,
// and the share of the words. Return in the field renames the speaker everywhere (the rule is the
// inspector's), Escape leaves it as it was; each new edit starts from the rule again. Placed by anchors
// rather than a row layout: a long meeting has dozens of these.
Item {
    id: row
    required property string name
    required property string shareText
    /// Decides what the field starts with and whether Return renames.
    required property RecordingInspectorModel inspector
    property bool editing: false
    /// What the name field starts with: the rule's text when the edit began.
    property string draft
    readonly property real spacing: 8
    implicitHeight: Math.max(dot.height, row.editing ? fieldLoader.implicitHeight : nameButton.implicitHeight,
                             share.implicitHeight)

    function beginRename() {
        row.draft = row.inspector.renameDraft(row.name)
        row.editing = true
    }

    Rectangle {
        id: dot
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: 4
        color: Theme.speakerColor(row.name)
    }
    RowButton {
        id: nameButton
        objectName: "speakerName"
        visible: !row.editing
        anchors.left: dot.right
        anchors.leftMargin: row.spacing
        anchors.verticalCenter: parent.verticalCenter
        // A long name is cut short and leaves the share its room.
        width: Math.min(implicitWidth, Math.max(0, share.x - row.spacing - x))
        text: row.name
        implicitHeight: nameButton.label.implicitHeight + 2
        elide: Text.ElideRight
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pointSize: 12.5 * Theme.ptScale
        font.weight: Font.Medium
        pressedScale: 0.98
        ringRadius: 4
        Accessible.name: qsTr("Rename")
        Accessible.description: row.name
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: qsTr("Rename")
        onClicked: row.beginRename()
    }
    // The name field exists only while renaming: a field in each of a long meeting's rows would slow
    // the inspector's first frame.
    Loader {
        id: fieldLoader
        active: row.editing
        visible: row.editing
        anchors.left: dot.right
        anchors.leftMargin: row.spacing
        anchors.right: share.left
        anchors.rightMargin: row.spacing
        anchors.verticalCenter: parent.verticalCenter
        // qmllint disable unqualified
        sourceComponent: TextField {
            id: field
            objectName: "speakerField"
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
            Component.onCompleted: {
                text = row.draft
                forceActiveFocus()
            }
            background: Rectangle {
                radius: 5
                color: Theme.cardBackground
                border.width: 1
                border.color: field.activeFocus ? Theme.focusRing
                                                : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.2)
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
        // qmllint enable unqualified
    }
    Text {
        id: share
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: row.shareText
        textFormat: Text.PlainText
        color: Theme.secondary
        font.family: Theme.monoFamily
        font.pointSize: 11 * Theme.ptScale
    }
}
