import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// The recording's tags as chips ("#work" with a remove button) and the "Add tag" field, wrapping onto
// more lines when they do not fit. The editor stores nothing: Return hands the typed text to
// `addRequested` (the field empties either way) and a chip's button names its tag in `removeRequested`.
// Every chip is an item of its own: past `mostChips` the rest are counted rather than made, and a chip
// shows at most the start of a tag that could not show whole anyway.
FlowRow {
    id: editor
    property var tags: []
    property int mostChips: 100
    signal addRequested(string draft)
    signal removeRequested(string tag)
    spacing: 6

    Repeater {
        model: editor.tags.length > editor.mostChips ? editor.tags.slice(0, editor.mostChips) : editor.tags
        delegate: Rectangle {
            id: chip
            required property string modelData
            implicitWidth: chipRow.implicitWidth + 16
            implicitHeight: chipRow.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(Theme.tintBlue.r, Theme.tintBlue.g, Theme.tintBlue.b, 0.12)
            Accessible.role: Accessible.StaticText
            Accessible.name: "#" + chip.modelData

            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    // The tag is data: plain text. A left-to-right mark keeps the "#" before a
                    // right-to-left tag.
                    text: "\u200E#" + (chip.modelData.length > 200 ? chip.modelData.slice(0, 200) : chip.modelData)
                    textFormat: Text.PlainText
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pointSize: 11 * Theme.ptScale
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, 240)
                }
                PressableButton {
                    objectName: "removeTag"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Remove tag %1").arg(chip.modelData)
                    implicitWidth: 12
                    implicitHeight: 12
                    ringRadius: 6
                    contentItem: SymbolIcon {
                        name: "xmark"
                        size: 8
                        color: Theme.secondary
                    }
                    onClicked: editor.removeRequested(chip.modelData) // qmllint disable unqualified
                }
            }
        }
    }
    Text {
        objectName: "moreTags"
        visible: editor.tags.length > editor.mostChips
        text: qsTr("+%L1 more").arg(editor.tags.length - editor.mostChips)
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pointSize: 11 * Theme.ptScale
        topPadding: 3
        bottomPadding: 3
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    TextField {
        id: field
        objectName: "tagField"
        // Room for the whole prompt, which grows with the desktop's larger text.
        implicitWidth: Math.max(80, Math.ceil(promptMetrics.advanceWidth) + 4)
        placeholderText: qsTr("Add tag")
        placeholderTextColor: Theme.tertiary
        color: Theme.primary
        selectByMouse: true
        font.family: Theme.fontFamily
        font.pointSize: 11 * Theme.ptScale
        padding: 0
        topPadding: 3
        bottomPadding: 3
        background: null
        Accessible.name: placeholderText
        TextMetrics {
            id: promptMetrics
            font: field.font
            text: field.placeholderText
        }
        // Return only: leaving the field adds nothing.
        onAccepted: {
            editor.addRequested(field.text)
            field.text = ""
        }
    }
}
