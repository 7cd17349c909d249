import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// A labelled pop-up picker. Items are {text, divider}; a divider draws a line and cannot be chosen.
// Every pick is reported, also of the item already chosen; the shown item always follows `current`.
// Its components are made by loaders and repeaters, outside the linter's view of this file.
// qmllint disable unqualified
Item {
    id: root
    property string text
    property var options: []
    property int current: -1
    signal chosen(int index)

    implicitHeight: 30
    implicitWidth: 300

    Text {
        id: label
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pointSize: 13 * Theme.ptScale
    }
    ComboBox {
        id: box
        objectName: "picker"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(Math.max(implicitWidth, 160), root.width - label.implicitWidth - 16)
        height: 26
        model: root.options
        textRole: "text"
        currentIndex: root.current
        displayText: root.current >= 0 && root.current < root.options.length ? root.options[root.current].text : ""
        font.family: Theme.fontFamily
        font.pointSize: 12.5 * Theme.ptScale
        Accessible.name: root.text
        onActivated: (index) => {
            root.chosen(index)
            currentIndex = Qt.binding(() => root.current)
        }
        background: Rectangle {
            radius: 6
            color: Theme.cardBackground
            border.width: 1
            border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.15)
            FocusRing {
                shown: box.visualFocus
                radius: 8
            }
        }
        contentItem: Text {
            leftPadding: 8
            rightPadding: box.indicator.width + 4
            text: box.displayText
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: Theme.primary
            font: box.font
        }
        indicator: SymbolIcon {
            x: box.width - width - 6
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            size: 12
            color: Theme.secondary
        }
        delegate: ItemDelegate {
            id: item
            required property var modelData
            required property int index
            width: box.width
            height: modelData.divider ? 9 : 26
            enabled: !modelData.divider
            highlighted: box.highlightedIndex === index
            contentItem: Item {
                Rectangle {
                    visible: item.modelData.divider
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: Theme.hairline
                }
                Text {
                    visible: !item.modelData.divider
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.modelData.text
                    textFormat: Text.PlainText
                    color: item.highlighted ? "white" : Theme.primary
                    font: box.font
                    elide: Text.ElideRight
                    width: parent.width
                }
            }
            background: Rectangle {
                color: item.highlighted && !item.modelData.divider ? Theme.tintBlue : "transparent"
                radius: 4
            }
        }
        popup: Popup {
            y: box.height + 2
            width: box.width
            implicitHeight: Math.min(contentItem.implicitHeight + 8, 320)
            padding: 4
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: box.popup.visible ? box.delegateModel : null
                currentIndex: box.highlightedIndex
                ScrollIndicator.vertical: ScrollIndicator {}
            }
            background: Rectangle {
                radius: 8
                color: Theme.cardBackground
                border.width: 1
                border.color: Theme.hairline
            }
        }
    }
}
