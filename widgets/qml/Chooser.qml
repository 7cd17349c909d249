pragma ComponentBehavior: Bound

import QtQuick
import Talvo.Kit
import Talvo.Widgets

// The list of widget kinds to place: each with its preview (sample numbers), name and description.
// A click or Return on a row places that kind.
Rectangle {
    id: root
    required property var kinds
    signal chosen(string kind)

    width: 560
    height: column.implicitHeight + 40
    color: Theme.windowBackground

    Column {
        id: column
        x: 20
        y: 20
        width: root.width - 40
        spacing: 12
        Text {
            text: "Add Widget"
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pointSize: 17 * Theme.ptScale
            font.bold: true
        }
        Repeater {
            model: root.kinds
            PressableButton {
                id: row
                required property var modelData
                required property int index
                width: column.width
                height: 130
                pressedScale: 0.99
                ringRadius: 14
                focus: index === 0
                text: modelData.name
                Accessible.description: modelData.description
                onClicked: root.chosen(modelData.kind)
                background: Rectangle {
                    radius: 14
                    color: row.hovered ? Theme.faintFill : Theme.cardBackground
                    border.color: Theme.hairline
                }
                contentItem: Item {
                    Loader {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: (row.modelData.medium ? 356 : 170)
                        height: 170
                        scale: 110 / 170
                        transformOrigin: Item.Left
                        // Drawn at full size, then scaled as one picture: shapes scaled one by one leave seams.
                        layer.enabled: true
                        layer.smooth: true
                        Component.onCompleted: {
                            const props = {preview: true};
                            props[row.modelData.property] = row.modelData.view;
                            setSource(row.modelData.source, props);
                        }
                        enabled: false
                    }
                    Column {
                        x: 12 + (row.modelData.medium ? 356 : 170) * 110 / 170 + 16
                        width: parent.width - x - 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            text: row.modelData.name
                            color: Theme.primary
                            font.family: Theme.fontFamily
                            font.pointSize: 14 * Theme.ptScale
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            text: row.modelData.description
                            wrapMode: Text.WordWrap
                            color: Theme.secondary
                            font.family: Theme.fontFamily
                            font.pointSize: 12 * Theme.ptScale
                        }
                    }
                }
            }
        }
    }
}
