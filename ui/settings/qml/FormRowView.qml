import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Settings

// One row of a form group, drawn by its kind; slots draw the component their tab gave for the key.
// Its components are made by loaders and repeaters, outside the linter's view of this file.
// qmllint disable unqualified
ColumnLayout {
    id: row
    required property int index
    required property string kind
    required property string text
    required property string key
    required property string tone
    required property bool markdown
    required property bool shown
    required property bool usable
    required property bool checked
    required property var options
    required property int current
    required property string value
    required property FormSection section
    property var slots: ({})
    visible: shown
    spacing: 0

    // The hairline above every row but the first.
    Rectangle {
        Layout.fillWidth: true
        Layout.bottomMargin: 2
        visible: row.index > 0 && row.kind !== "caption"
        implicitHeight: 1
        color: Theme.hairline
    }
    Item {
        Layout.fillWidth: true
        // Every row component is an Item; the loader only types what it loads as an object.
        implicitHeight: content.item ? content.item.implicitHeight + (row.kind === "caption" ? 4 : 8) : 0 // qmllint disable type
        Loader {
            id: content
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: row.kind === "toggle" ? toggle
                           : row.kind === "picker" ? picker
                           : row.kind === "caption" ? caption
                           : row.kind === "value" ? valueRow
                           : row.kind === "buttons" ? buttons
                           : row.slots[row.key] ?? null
        }
    }

    Component {
        id: toggle
        FormToggle {
            text: row.text
            on: row.checked
            enabled: row.usable
            onSwitched: (on) => row.section.setChecked(row.index, on)
        }
    }
    Component {
        id: picker
        FormPicker {
            text: row.text
            options: row.options
            current: row.current
            onChosen: (index) => row.section.choose(row.index, index)
        }
    }
    Component {
        id: caption
        FormCaption {
            source: row.text
            tone: row.tone
            markdown: row.markdown
        }
    }
    Component {
        id: valueRow
        Item {
            implicitHeight: 26
            Accessible.role: Accessible.StaticText
            Accessible.name: row.text + " " + row.value
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                textFormat: Text.PlainText
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pointSize: 13 * Theme.ptScale
            }
            PlainLabel {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width * 0.6)
                horizontalAlignment: Text.AlignRight
                text: row.value
                color: Theme.secondary
            }
        }
    }
    Component {
        id: buttons
        // The first button at the leading edge, the next at the trailing edge.
        Item {
            implicitHeight: 28
            Repeater {
                model: row.options
                SystemButton {
                    required property string modelData
                    required property int index
                    anchors.verticalCenter: parent.verticalCenter
                    x: index === 0 ? 0 : parent.width - width
                    text: modelData
                    onClicked: row.section.press(row.index, index)
                }
            }
        }
    }
}
