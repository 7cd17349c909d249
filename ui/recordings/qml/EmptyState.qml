import QtQuick
import Talvo.Kit

// The list column's content when no recording of the kind matches: the kind's badge, title and words.
Column {
    id: state
    property string symbol
    property color tint
    property string title
    property string description
    topPadding: 30
    leftPadding: 12
    rightPadding: 12
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: title

    IconBadge {
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: state.symbol
        color: state.tint
        size: 30
    }
    Text {
        width: state.width - state.leftPadding - state.rightPadding
        horizontalAlignment: Text.AlignHCenter
        text: state.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pointSize: 13 * Theme.ptScale
        font.weight: Font.DemiBold
    }
    Text {
        width: state.width - state.leftPadding - state.rightPadding
        horizontalAlignment: Text.AlignHCenter
        text: state.description
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pointSize: 11.5 * Theme.ptScale
    }
}
