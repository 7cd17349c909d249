import QtQuick
import Talvo.Kit

// One numbered source of an answer: its number, symbol, title on one line and day, on a capsule.
PressableButton {
    id: chip
    property int number
    property string symbol
    property string title
    property string date
    /// The widest the chip may be; a longer title is cut short.
    property real maximumWidth: 400

    ringRadius: height / 2 + 3
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    implicitWidth: Math.min(maximumWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, chip.hovered ? 0.1 : 0.06)
    }
    contentItem: Row { // qmllint disable deferred-property-id
        spacing: 4
        PlainLabel {
            id: numberLabel
            anchors.verticalCenter: parent.verticalCenter
            text: chip.number
            size: 10
            weight: Font.Bold
            color: Theme.secondary
            Accessible.ignored: true
        }
        SymbolIcon {
            id: symbol
            anchors.verticalCenter: parent.verticalCenter
            name: chip.symbol
            size: 10
            color: Theme.primary
        }
        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, chip.maximumWidth - chip.leftPadding - chip.rightPadding
                            - numberLabel.width - symbol.width - dateLabel.width - 3 * parent.spacing)
            text: chip.title
            size: 11.5
            maximumLineCount: 1
            Accessible.ignored: true
        }
        PlainLabel {
            id: dateLabel
            anchors.verticalCenter: parent.verticalCenter
            text: chip.date
            size: 11.5
            color: Theme.secondary
            Accessible.ignored: true
        }
    }
}
