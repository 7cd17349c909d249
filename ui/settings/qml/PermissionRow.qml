import QtQuick
import Talvo.Kit

// One permission: green once allowed, else a dashed circle and "Allow", which runs `request`. A screen
// reader hears its title and state ("Microphone, allowed").
Item {
    id: row
    property string title
    property string detail
    property bool granted: false
    /// What to do, in words, where "Allow" had nothing to open.
    property string hint
    /// The "Allow" button, shown while not granted.
    readonly property Item allowButton: allow
    signal request()
    implicitWidth: 400
    implicitHeight: Math.max(texts.implicitHeight, allow.visible ? allow.implicitHeight : 0, 20) + 4
    Accessible.role: Accessible.Grouping
    readonly property string stateText: granted ? qsTr("allowed") : qsTr("not allowed")
    Accessible.name: title + ", " + stateText

    Item {
        id: symbol
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        SymbolIcon {
            objectName: "permissionSymbol"
            anchors.centerIn: parent
            visible: row.granted
            name: "checkmark.circle.fill"
            size: 17
            color: Theme.tintGreen
        }
        // A dashed ring: the icon font has none.
        Canvas {
            anchors.centerIn: parent
            visible: !row.granted
            width: 17
            height: 17
            property color ink: Theme.secondary
            onInkChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = ink
                ctx.lineWidth = 1.6
                ctx.setLineDash([2, 2])
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, width / 2 - 1.5, 0, 2 * Math.PI)
                ctx.stroke()
            }
        }
    }
    Column {
        id: texts
        anchors.left: symbol.right
        anchors.leftMargin: 12
        anchors.right: allow.visible ? allow.left : parent.right
        anchors.rightMargin: allow.visible ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        PlainLabel {
            width: parent.width
            text: row.title
            weight: Font.Medium
        }
        PlainLabel {
            width: parent.width
            text: row.detail
            size: 11
            color: Theme.secondary
            elide: Text.ElideNone
            wrapMode: Text.Wrap
        }
        PlainLabel {
            objectName: "permissionHint"
            width: parent.width
            visible: row.hint !== ""
            text: row.hint
            size: 11
            color: Theme.systemOrange
            elide: Text.ElideNone
            wrapMode: Text.Wrap
        }
    }
    SystemButton {
        id: allow
        objectName: "allow"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: !row.granted
        text: qsTr("Allow")
        Accessible.name: qsTr("Allow") + " " + row.title
        onClicked: row.request()
    }
}
