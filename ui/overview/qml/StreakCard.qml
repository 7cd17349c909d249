import QtQuick
import QtQuick.Layouts
import Talvo.Kit

// The dictation streak and one pill per recent day, orange for a day with words. Pointing at a pill
// shows that day's words and date and lifts the pill; with the card focused, Left and Right move the
// same highlight. A click runs `clicked`.
PressableButton {
    id: card
    property string value
    property var series: []
    property var dayValues: []
    property var dayCaptions: []
    property int hoverIndex: -1
    readonly property int count: series ? series.length : 0
    readonly property bool dayShown: hoverIndex >= 0 && hoverIndex < count
    /// The width the card needs to show its whole title (the page puts fewer cards in a row below it).
    readonly property real titleRoom: 24 + 16 + 6 + titleText.implicitWidth
    pressedScale: 0.98
    ringRadius: 14
    implicitHeight: column.implicitHeight + 24
    Accessible.name: text + ": " + (dayShown ? dayValues[hoverIndex] + " " + dayCaptions[hoverIndex] : value)

    Keys.onLeftPressed: moveDay(-1)
    Keys.onRightPressed: moveDay(1)
    Keys.onEscapePressed: hoverIndex = -1
    onActiveFocusChanged: if (!activeFocus) hoverIndex = -1
    function moveDay(step) {
        if (count === 0)
            return
        hoverIndex = hoverIndex < 0 || hoverIndex >= count ? count - 1
                                                           : Math.max(0, Math.min(count - 1, hoverIndex + step))
    }

    background: HoverCard {
        hovering: card.hovered
    }
    // The content lies over the button rather than in its contentItem, so that its parts can have ids.
    contentItem: Item {}
    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 6
        RowLayout {
            spacing: 6
            IconBadge { symbol: "flame.fill"; color: Theme.systemOrange; size: 16 }
            Text {
                id: titleText
                text: card.text
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * Theme.ptScale
            }
        }
        RowLayout {
            spacing: 6
            RollingText {
                objectName: "streakValue"
                text: card.dayShown ? card.dayValues[card.hoverIndex] : card.value
                color: Theme.primary
                font.family: Theme.roundedFamily
                font.pointSize: 22 * Theme.ptScale
                font.bold: true
            }
            Text {
                objectName: "dayText"
                Layout.alignment: Qt.AlignBaseline
                Layout.fillWidth: true
                visible: card.dayShown
                text: card.dayShown ? card.dayCaptions[card.hoverIndex] : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11 * Theme.ptScale
            }
        }
        Item {
            id: pills
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            readonly property real pillWidth: card.count > 0 ? (width - 4 * (card.count - 1)) / card.count : 0
            Repeater {
                model: card.count
                Rectangle {
                    id: pill
                    required property int index
                    readonly property bool lit: Number(card.series[index]) >= 1 // qmllint disable unqualified
                    readonly property bool hovered: card.hoverIndex === index // qmllint disable unqualified
                    x: index * (pills.pillWidth + 4) // qmllint disable unqualified
                    width: pills.pillWidth // qmllint disable unqualified
                    height: 26
                    radius: Math.min(width, height) / 2
                    color: lit ? Theme.systemOrange : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.10)
                    transform: Scale {
                        origin.y: 26
                        yScale: pill.hovered ? 1.15 : 1
                        Behavior on yScale { SpringAnimation { spring: 6; damping: 0.85; duration: 150 * Theme.motion } }
                    }
                    Rectangle {
                        // the gentle top-to-bottom shading of a lit day
                        anchors.fill: parent
                        visible: pill.lit
                        radius: parent.radius
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.22) }
                            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                        onEntered: card.hoverIndex = pill.index // qmllint disable unqualified
                        onExited: if (card.hoverIndex === pill.index) card.hoverIndex = -1 // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
