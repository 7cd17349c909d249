import QtQuick
import Talvo.Kit

// The page of a section whose view is not there yet: its title, nothing else.
Item {
    id: root
    property string section
    property string title
    Accessible.role: Accessible.Pane
    Accessible.name: title

    PlainLabel {
        x: 24
        y: 20
        width: parent.width - 48
        text: root.title
        size: 22
        weight: Font.Bold
        color: Theme.tertiary
    }
}
