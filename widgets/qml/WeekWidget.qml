pragma ComponentBehavior: Bound

import QtQuick
import Talvo.Kit
import Talvo.Widgets

// This Week: the day's words, seven bars (today in full colour), streak and minutes saved on the left;
// the record buttons, or "Stop", on the right.
WidgetFrame {
    id: root
    required property WeekView week
    view: week

    Row {
        anchors.fill: parent
        spacing: 14
        Column {
            id: leftColumn
            width: parent.width - 14 - rightColumn.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Row {
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "waveform"
                    size: 14
                    color: root.week.tint
                }
                Text {
                    text: "Talvo"
                    color: root.week.tint
                    font.family: Theme.fontFamily
                    font.pointSize: 13 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
            }
            Row {
                spacing: 4
                Text {
                    id: words
                    text: root.week.wordsText
                    color: Theme.primary
                    font.family: Theme.roundedFamily
                    font.pixelSize: 26
                    font.bold: true
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 13
                    width: Math.min(implicitWidth, leftColumn.width - todayLabel.implicitWidth - 4)
                }
                Text {
                    id: todayLabel
                    anchors.baseline: words.baseline
                    text: "today"
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pointSize: 12 * Theme.ptScale
                }
            }
            Item {
                width: parent.width
                height: 30
                Row {
                    id: bars
                    objectName: "bars"
                    anchors.fill: parent
                    spacing: 4
                    Repeater {
                        id: barRepeater
                        model: root.week.barHeights
                        Rectangle {
                            required property real modelData
                            required property int index
                            anchors.bottom: parent.bottom
                            width: (bars.width - bars.spacing * Math.max(0, barRepeater.count - 1))
                                   / Math.max(1, barRepeater.count)
                            height: modelData
                            radius: 2
                            color: root.week.tint
                            opacity: index === barRepeater.count - 1 ? 1 : 0.4
                        }
                    }
                }
            }
            Row {
                spacing: 10
                Row {
                    spacing: 2
                    SymbolIcon { name: "flame.fill"; size: 10; color: Theme.systemOrange; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: root.week.streakText
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pointSize: 11 * Theme.ptScale
                        font.weight: Font.Medium
                    }
                }
                Row {
                    spacing: 2
                    SymbolIcon { name: "clock"; size: 10; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: root.week.minutesText
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pointSize: 11 * Theme.ptScale
                        font.weight: Font.Medium
                    }
                }
            }
        }
        Column {
            id: rightColumn
            width: 118
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: root.week.buttons
                RecordButtonView {
                    required property var modelData
                    button: modelData
                    width: rightColumn.width
                    onActivated: (url) => root.week.open(url)
                    Accessible.ignored: root.preview
                }
            }
        }
    }
}
