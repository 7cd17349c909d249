import QtQuick
import Talvo.Kit

// One question and its answer: the question in a bubble at the trailing edge, the note when the model
// failed, the answer as selectable text citing its sources as [n], the numbered source chips and Copy.
Column {
    id: turn
    required property int index
    required property string question
    required property string answer
    required property string note
    required property var sources
    /// True once the source chips are there (at once without sources).
    readonly property bool chipsReady: chips.made >= sources.length
    signal openSource(int source)
    signal copyAnswer()
    spacing: 10

    Item {
        width: turn.width
        height: bubble.height
        Rectangle {
            id: bubble
            objectName: "questionBubble"
            anchors.right: parent.right
            width: Math.min(questionText.implicitWidth + 24, parent.width)
            height: questionText.height + 16
            radius: 12
            color: Qt.rgba(Theme.tintBlue.r, Theme.tintBlue.g, Theme.tintBlue.b, 0.12)
            PlainLabel {
                id: questionText
                x: 12
                y: 8
                width: bubble.width - 24
                text: turn.question
                size: 13.5
                wrapMode: Text.Wrap
                elide: Text.ElideNone
            }
        }
    }
    WarningLine {
        objectName: "turnNote"
        width: turn.width
        visible: turn.note !== ""
        text: turn.note
    }
    TextEdit {
        objectName: "answerText"
        width: turn.width
        text: turn.answer
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: Theme.primary
        selectionColor: Theme.tintBlue
        selectedTextColor: "white"
        font.family: Theme.fontFamily
        font.pointSize: 14 * Theme.ptScale
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // The chips are made one per turn of the event loop after the turn itself: six at once would hold
    // the window for all of them together. Each keeps its place, in the Tab order too, before Copy.
    ChipFlow {
        id: chips
        /// How many of the chips are made so far.
        property int made: 0
        width: turn.width
        spacing: 6
        visible: turn.sources.length > 0
        Repeater {
            model: turn.sources
            Loader {
                id: slot
                required property var modelData
                required property int index
                active: index < chips.made // qmllint disable unqualified
                onLoaded: Qt.callLater(chips.makeNext) // qmllint disable unqualified
                // qmllint disable unqualified
                sourceComponent: SourceChip {
                    objectName: "sourceChip"
                    number: slot.modelData.number
                    symbol: slot.modelData.icon
                    title: slot.modelData.title
                    date: slot.modelData.date
                    maximumWidth: turn.width
                    Accessible.name: slot.modelData.accessibleName
                    onClicked: turn.openSource(slot.index)
                }
                // qmllint enable unqualified
            }
        }
        function makeNext() {
            if (made < turn.sources.length)
                ++made
        }
        Component.onCompleted: Qt.callLater(chips.makeNext) // qmllint disable
    }
    Row {
        spacing: 12
        PressableButton {
            id: copy
            objectName: "copyButton"
            text: qsTr("Copy")
            pressedScale: 1
            ringRadius: 4
            implicitWidth: copyLabel.implicitWidth
            implicitHeight: copyLabel.implicitHeight
            contentItem: Text { // qmllint disable deferred-property-id
                id: copyLabel
                text: copy.text
                textFormat: Text.PlainText
                color: Theme.tintBlue
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * Theme.ptScale
                font.underline: copy.hovered
            }
            onClicked: turn.copyAnswer()
        }
    }
}
