import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Vocabulary

// What can be said while dictating in the dictation language, read only, two columns.
Column {
    id: section
    required property CommandsModel model
    spacing: 10

    PlainLabel {
        objectName: "commandsHeading"
        width: parent.width
        wrapMode: Text.Wrap
        text: section.model.heading
        size: 11.5
        color: Theme.secondary
    }
    GridLayout {
        objectName: "commandsGrid"
        visible: section.model.count > 0
        width: parent.width
        columns: 2
        columnSpacing: 10
        rowSpacing: 8
        Repeater {
            model: section.model
            Rectangle {
                id: command
                required property string phrase
                required property string result
                objectName: "command"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: Math.max(phraseLabel.implicitHeight, chip.height) + 16
                radius: 10
                color: Theme.cardBackground
                border.width: 1
                border.color: Theme.hairline
                Accessible.role: Accessible.StaticText
                Accessible.name: phrase + ": " + result
                RowLayout {
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    PlainLabel {
                        id: phraseLabel
                        Layout.fillWidth: true
                        text: command.phrase
                        size: 12.5
                    }
                    Rectangle {
                        id: chip
                        Layout.maximumWidth: parent.width * 0.6
                        implicitWidth: resultLabel.implicitWidth + 16
                        implicitHeight: resultLabel.implicitHeight + 4
                        radius: 6
                        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.06)
                        PlainLabel {
                            id: resultLabel
                            x: 8
                            y: 2
                            width: parent.width - 16
                            text: command.result
                            size: 12.5
                            weight: Font.DemiBold
                        }
                    }
                }
            }
        }
    }
    EmptyCard {
        objectName: "emptyCard"
        visible: section.model.count === 0
        width: parent.width
        icon: "globe"
        title: qsTr("No spoken commands for this language yet")
        message: qsTr("Talvo types what you say, with punctuation added by the speech engine.")
    }
}
