import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// The files page's field for a web or podcast link: Return or the arrow hand the typed text to the
// page (`submitted`), which empties the field when it took the link.
Rectangle {
    id: box
    /// The typed text would be taken: the arrow shows only then.
    property bool canSubmit: false
    property alias text: field.text
    signal submitted(string text)

    implicitHeight: 30
    radius: 9
    color: "transparent"
    border.width: 1
    border.color: Qt.rgba(Theme.tintPurple.r, Theme.tintPurple.g, Theme.tintPurple.b, 0.35)

    function send() {
        box.submitted(field.text)
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 9
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "link"
            size: 11.5
            color: Theme.secondary
        }
        TextField {
            id: field
            objectName: "linkField"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - (arrow.visible ? arrow.width + 6 : 0)
            placeholderText: qsTr("Paste a YouTube or podcast link")
            placeholderTextColor: Theme.tertiary
            color: Theme.primary
            selectByMouse: true
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * Theme.ptScale
            padding: 0
            background: null
            Accessible.name: placeholderText
            onAccepted: box.send()
        }
        PressableButton {
            id: arrow
            objectName: "linkArrow"
            anchors.verticalCenter: parent.verticalCenter
            visible: box.canSubmit
            text: qsTr("Transcribe Link")
            implicitWidth: 18
            implicitHeight: 18
            ringRadius: 9
            contentItem: SymbolIcon {
                name: "arrow.right.circle.fill"
                size: 14
                color: Theme.tintPurple
            }
            onClicked: box.send()
        }
    }
}
