import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Overview

// One measure: its value with a trend pill, and the last days as a sparkline. Pointing along the chart
// shows that day's value and date instead; with the card focused, Left and Right move the same day
// highlight. A click runs `clicked`.
PressableButton {
    id: card
    property string symbol
    property color tint: Theme.tintBlue
    property string value
    property int delta: 0
    property string deltaText
    property var series: []
    /// The value at the chart's top edge.
    property real ceiling: 1
    property var dayValues: []
    property var dayCaptions: []
    /// Works out the day under the pointer: (x, width, count) → index, or -1 to keep the hover.
    property var hoverIndexAt: function(x, width, count) { return -1 }
    /// The hovered day; -1: none.
    property int hoverIndex: -1
    readonly property bool dayShown: hoverIndex >= 0 && hoverIndex < (series ? series.length : 0)
    /// The width the card needs to show its whole title (the page puts fewer cards in a row below it).
    readonly property real titleRoom: 24 + 16 + 6 + titleText.implicitWidth + 6 + 9
    pressedScale: 0.98
    ringRadius: 14
    implicitHeight: column.implicitHeight + 24
    Accessible.name: text + ": " + (dayShown ? dayValues[hoverIndex] + " " + dayCaptions[hoverIndex] : value)

    Keys.onLeftPressed: moveDay(-1)
    Keys.onRightPressed: moveDay(1)
    Keys.onEscapePressed: hoverIndex = -1
    onActiveFocusChanged: if (!activeFocus) hoverIndex = -1
    function moveDay(step) {
        const n = series ? series.length : 0
        if (n === 0)
            return
        // The first press starts from the newest day, so today is one key away.
        hoverIndex = hoverIndex < 0 || hoverIndex >= n ? n - 1 : Math.max(0, Math.min(n - 1, hoverIndex + step))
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
            IconBadge { symbol: card.symbol; color: card.tint; size: 16 }
            Text {
                id: titleText
                Layout.fillWidth: true
                text: card.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * Theme.ptScale
            }
            SymbolIcon {
                name: "chevron.right"
                size: 9
                color: Theme.tertiary
                opacity: card.hovered ? 1 : 0
            }
        }
        RowLayout {
            id: valueRow
            Layout.fillWidth: true
            spacing: 6
            RollingText {
                id: valueText
                objectName: "statValue"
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
            Item { Layout.fillWidth: true; visible: !card.dayShown }
            Rectangle {
                objectName: "deltaPill"
                // Left out where the value leaves it no room (larger desktop text in a narrow card), rather
                // than run into the next card.
                visible: !card.dayShown && card.delta !== 0
                         && valueText.implicitWidth + valueRow.spacing + implicitWidth <= column.width
                readonly property color pillColor: card.delta > 0 ? Theme.tintGreen : Theme.systemOrange
                implicitWidth: pill.implicitWidth + 10
                implicitHeight: pill.implicitHeight + 2
                radius: height / 2
                color: Qt.rgba(pillColor.r, pillColor.g, pillColor.b, 0.14)
                Text {
                    id: pill
                    anchors.centerIn: parent
                    text: card.deltaText
                    textFormat: Text.PlainText
                    color: parent.pillColor
                    font.family: Theme.fontFamily
                    font.pointSize: 10.5 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
            }
        }
        Sparkline {
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            values: card.series
            ceiling: card.ceiling
            color: card.tint
            highlighted: card.dayShown ? card.hoverIndex : -1
            MouseArea {
                objectName: "chartHover"
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
                function track(x) {
                    const i = card.hoverIndexAt(x, width, card.series ? card.series.length : 0)
                    if (i >= 0)
                        card.hoverIndex = i
                }
                // The first move over the chart only enters it.
                onEntered: track(mouseX)
                onPositionChanged: (mouse) => track(mouse.x)
                onExited: card.hoverIndex = -1
            }
        }
    }
}
