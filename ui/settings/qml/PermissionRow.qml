import QtQuick
import QtQuick.Layouts
import Talvo.Kit

// One permission: green once allowed, else a dashed circle and "Allow", which runs `request`.
RowLayout {
    id: row
    property string title
    property string detail
    property bool granted: false
    signal request()
    spacing: 12
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Item {
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        implicitWidth: 20
        implicitHeight: 20
        SymbolIcon {
            objectName: "permissionSymbol"
            anchors.centerIn: parent
            visible: row.granted
            name: "checkmark.circle.fill"
            size: 17
            color: Theme.tintGreen
        }
        // A dashed ring: the font has no such glyph.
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
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        PlainLabel {
            Layout.fillWidth: true
            text: row.title
            weight: Font.Medium
        }
        PlainLabel {
            Layout.fillWidth: true
            text: row.detail
            size: 11
            color: Theme.secondary
            elide: Text.ElideNone
            wrapMode: Text.Wrap
        }
    }
    SystemButton {
        objectName: "allow"
        visible: !row.granted
        text: qsTr("Allow")
        Accessible.name: qsTr("Allow") + " " + row.title
        onClicked: row.request()
    }
}
