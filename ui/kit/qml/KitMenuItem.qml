import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// One command of a KitMenu: its text in the window's font, on the accent colour while it is the
// highlighted one; a destructive command reads in red.
MenuItem {
    id: item
    property bool destructive: false
    leftPadding: 10
    rightPadding: 10
    topPadding: 4
    bottomPadding: 4
    implicitHeight: Math.max(26, implicitContentHeight + topPadding + bottomPadding)
    contentItem: Text {
        text: item.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: !item.enabled ? Theme.tertiary
             : item.highlighted ? "white"
             : item.destructive ? Theme.systemRed : Theme.primary
        font.family: Theme.fontFamily
        font.pointSize: 12.5 * Theme.ptScale
    }
    background: Rectangle {
        implicitWidth: 180
        radius: 5
        color: item.highlighted ? Theme.tintBlue : "transparent"
    }
}
