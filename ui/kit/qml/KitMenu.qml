import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// A menu in the kit's look, light or dark: the card's colour with a hairline edge and a soft shadow, its
// items (KitMenuItem, KitMenuSeparator) in the window's font.
Menu {
    id: menu
    padding: 4
    margins: 8
    background: Item {
        implicitWidth: 200
        Shadow {
            anchors.fill: parent
            corner: 8
            blur: 8
            offsetY: 2
            color: Qt.rgba(0, 0, 0, 0.18)
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.cardBackground
            border.width: 1
            border.color: Theme.hairline
        }
    }
}
