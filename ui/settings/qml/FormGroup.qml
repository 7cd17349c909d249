import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Settings

// One group of a settings form: its header, then its rows on a card, divided by hairlines.
// Its components are made by loaders and repeaters, outside the linter's view of this file.
// qmllint disable unqualified
ColumnLayout {
    id: group
    required property FormSection section
    /// Components for the rows that are slots, by key.
    property var slots: ({})
    visible: section.shown
    spacing: 6

    CapsLabel {
        visible: group.section.title !== ""
        Layout.leftMargin: 4
        text: group.section.title
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight + 16
        radius: 10
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.hairline

        ColumnLayout {
            id: rows
            x: 14
            y: 8
            width: parent.width - 28
            spacing: 0
            Repeater {
                model: group.section
                FormRowView {
                    Layout.fillWidth: true
                    section: group.section
                    slots: group.slots
                }
            }
        }
    }
}
