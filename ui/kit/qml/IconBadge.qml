import QtQuick
import Talvo.Kit

// A white symbol on a rounded square of `color`.
Item {
    id: root
    property string symbol
    property color color: Theme.tintBlue
    property real size: 22
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: root.size * 0.28
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.lighter(root.color, 1.1) }
            GradientStop { position: 1; color: root.color }
        }
    }
    SymbolIcon {
        anchors.centerIn: parent
        name: root.symbol
        size: root.size * 0.52
        color: "white"
    }
}
