import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// The files page's field for a web or podcast link: Return or the arrow hands the link to the page,
// which says whether the field empties.
Rectangle {
    id: box
    /// Whether a text would be submitted (the arrow shows only then).
    property var canSubmit: text => text.trim() !== ""
    /// Submits a text; true when the field should empty.
    property var submit: text => false
    property alias text: field.text

    implicitHeight: 30
    radius: 9
    color: "transparent"
    border.width: 1
    border.color: Qt.rgba(Theme.tintPurple.r, Theme.tintPurple.g, Theme.tintPurple.b, 0.35)

    function send() {
        if (box.submit(field.text))
            field.text = ""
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
            font.pointSize: Theme.pt(12.5)
            padding: 0
            background: null
            Accessible.name: placeholderText
            onAccepted: box.send()
        }
        PressableButton {
            id: arrow
            objectName: "linkArrow"
            anchors.verticalCenter: parent.verticalCenter
            visible: box.canSubmit(field.text)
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
