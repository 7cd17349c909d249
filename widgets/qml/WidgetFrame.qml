import QtQuick
import Talvo.Kit
import Talvo.Widgets

// The widget's surface: the rounded background every kind sits on, the content padded inside it and, for
// three seconds after a URL could not be opened, the notice across the bottom.
Item {
    id: root
    required property WidgetView view
    /// Drawn in the chooser: a picture of the widget, with nothing to press or read out.
    property bool preview: false
    default property alias content: inner.data
    readonly property real radius: 22

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Theme.dark ? Qt.rgba(0.17, 0.17, 0.18, 1) : Qt.rgba(0.96, 0.96, 0.97, 1)
        border.color: Theme.hairline
        border.width: 1
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: 16
    }
    Rectangle {
        visible: root.view.notice !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        height: noticeText.implicitHeight + 10
        radius: 8
        color: Theme.dark ? "#e6000000" : "#e6ffffff"
        Text {
            id: noticeText
            anchors.centerIn: parent
            width: parent.width - 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.view.notice
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pointSize: 11 * Theme.ptScale
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
