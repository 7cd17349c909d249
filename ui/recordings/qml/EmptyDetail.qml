import QtQuick
import Talvo.Kit

// The detail card's content when no recording of the kind is selected.
Column {
    id: detail
    property string symbol
    property color tint
    property string title
    /// Shown under the title only when not empty.
    property string description
    spacing: 10
    Accessible.role: Accessible.StaticText
    Accessible.name: title

    IconBadge {
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: detail.symbol
        color: detail.tint
        size: 40
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: detail.title
        textFormat: Text.PlainText
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pointSize: 15 * Theme.ptScale
        font.weight: Font.DemiBold
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(320, implicitWidth)
        visible: detail.description !== ""
        horizontalAlignment: Text.AlignHCenter
        text: detail.description
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pointSize: 12.5 * Theme.ptScale
    }
}
