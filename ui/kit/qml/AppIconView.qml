import QtQuick
import Talvo.Kit

// Another application's icon from its desktop-file id, else the `fallback` symbol.
Item {
    id: root
    property string desktopId
    property string fallback: "app.dashed"
    property real size: 20
    readonly property string source: Kit.appIconSource(desktopId)
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        anchors.fill: parent
        visible: root.source !== ""
        source: root.source
        sourceSize.width: Math.ceil(root.size * 2)
        sourceSize.height: Math.ceil(root.size * 2)
        smooth: true
    }
    SymbolIcon {
        anchors.centerIn: parent
        visible: root.source === ""
        name: root.fallback
        size: root.size * 0.55
        color: Theme.secondary
    }
}
