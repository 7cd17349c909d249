import QtQuick
import Talvo.Kit

// A row's square icon: the meeting application's own icon when it is installed, else a symbol on a
// rounded square (white on the blue gradient for meetings, grey on a faint square otherwise).
Item {
    id: root
    property string iconId
    property string symbol
    property bool gradientTile: false
    property real size: 26
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    AppIconView {
        anchors.fill: parent
        visible: root.iconId !== ""
        desktopId: root.iconId
        size: root.size
    }
    Rectangle {
        anchors.fill: parent
        visible: root.iconId === ""
        radius: root.size * 0.26
        color: root.gradientTile ? Theme.tintBlue : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)
        gradient: root.gradientTile ? blue : null
        Gradient {
            id: blue
            GradientStop { position: 0; color: Qt.lighter(Theme.tintBlue, 1.15) }
            GradientStop { position: 1; color: Theme.tintBlue }
        }
        SymbolIcon {
            anchors.centerIn: parent
            name: root.symbol
            size: root.size * 0.5
            color: root.gradientTile ? "white" : Theme.secondary
        }
    }
}
