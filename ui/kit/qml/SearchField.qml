import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// The small search box above a list: it edits `text`, which its owner filters with.
Rectangle {
    id: root
    property alias text: field.text
    property string prompt
    // As designed, or taller where the desktop's larger text makes its line taller.
    implicitHeight: Math.max(28, Math.ceil(field.implicitHeight) + 8)
    implicitWidth: 320
    width: parent ? Math.min(320, parent.width) : 320
    height: implicitHeight
    radius: 8
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.06)

    Row {
        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 9
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "magnifyingglass"
            size: 11.5
            color: Theme.secondary
        }
        TextField {
            id: field
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - (clear.visible ? clear.width + 6 : 0)
            placeholderText: root.prompt
            placeholderTextColor: Theme.tertiary
            color: Theme.primary
            selectByMouse: true
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * Theme.ptScale
            padding: 0
            background: null
            Accessible.name: root.prompt
        }
        PressableButton {
            id: clear
            objectName: "clearButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: field.text !== ""
            text: qsTr("Clear")
            pressedScale: 1
            implicitWidth: 16
            implicitHeight: 16
            contentItem: SymbolIcon {
                name: "xmark.circle.fill"
                size: 11.5
                color: Theme.tertiary
            }
            onClicked: field.text = ""
        }
    }
}
