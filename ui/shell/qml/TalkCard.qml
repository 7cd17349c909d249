import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Shell

// The rail's card above the settings link: ready or the recording's clock, a small wave, and which key
// to hold. It only reflects state.
Item {
    id: root
    required property TalkCardModel talk
    objectName: "talkCard"
    implicitHeight: card.implicitHeight + 6
    Accessible.role: Accessible.StaticText
    Accessible.name: root.talk.status

    Rectangle {
        id: card
        width: parent.width
        implicitHeight: column.implicitHeight + 24
        radius: 14
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05)
        border.color: Theme.hairline
        border.width: 1

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                SymbolIcon {
                    name: root.talk.recording ? "record.circle.fill" : "mic.fill"
                    size: 11
                    color: root.talk.recording ? Theme.systemRed : Theme.tintCoral
                }
                // The rail keeps its width at larger text; the status takes a second line rather than lose
                // its end.
                Text {
                    Layout.fillWidth: true
                    text: root.talk.status
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pointSize: 11.5 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
            }
            IdleWave {
                objectName: "talkWave"
                Layout.fillWidth: true
                Layout.preferredHeight: 22
                bars: 22
                active: root.talk.recording
                levels: root.talk.levels
                fromColor: Theme.tintCoral
                toColor: Theme.tintPink
                animated: Theme.motion > 0
            }
            // A row that wraps at larger text; each word is centred on the key cap, as in a row.
            Flow {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    height: keyCap.height
                    verticalAlignment: Text.AlignVCenter
                    text: qsTr("Hold")
                    textFormat: Text.PlainText
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pointSize: 11 * Theme.ptScale
                }
                KeyCap {
                    id: keyCap
                    text: root.talk.keyLabel
                }
                Text {
                    height: keyCap.height
                    verticalAlignment: Text.AlignVCenter
                    text: qsTr("to talk")
                    textFormat: Text.PlainText
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pointSize: 11 * Theme.ptScale
                }
            }
        }
    }
}
