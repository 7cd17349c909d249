import QtQuick
import QtQuick.Layouts
import Talvo.Kit

// A text to register the MCP server with, under its title and a "Copy" button that reads "Copied"
// after it copied this block.
ColumnLayout {
    id: block
    property string title
    property string text
    property bool copied: false
    signal copy()
    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        PlainLabel {
            Layout.fillWidth: true
            text: block.title
            size: 11
            weight: Font.DemiBold
        }
        SystemButton {
            small: true
            text: block.copied ? qsTr("Copied") : qsTr("Copy")
            Accessible.name: text + " " + block.title
            onClicked: block.copy()
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 16
        radius: 6
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05)
        TextEdit {
            id: body
            x: 8
            y: 8
            width: parent.width - 16
            text: block.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            activeFocusOnTab: false
            wrapMode: TextEdit.WrapAnywhere
            color: Theme.primary
            selectionColor: Theme.tintBlue
            font.family: Theme.monoFamily
            font.pointSize: 11 * Theme.ptScale
            Accessible.role: Accessible.StaticText
            Accessible.name: block.text
        }
    }
}
