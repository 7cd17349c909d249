pragma ComponentBehavior: Bound

import QtQuick
import Talvo.Kit

// The segmented switch between the page's sections: one stop of Tab, Left and Right move between the
// segments, a click picks one.
FocusScope {
    id: control
    property var titles: []
    property int current: 0
    signal picked(int index)

    implicitWidth: row.implicitWidth + 4
    implicitHeight: 28
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("Section")

    Keys.onLeftPressed: control.step(-1)
    Keys.onRightPressed: control.step(1)
    function step(by) {
        const next = control.current + (control.LayoutMirroring.enabled ? -by : by)
        if (next >= 0 && next < control.titles.length)
            control.picked(next)
    }

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)
        FocusRing {
            shown: control.activeFocus
            radius: 9
        }
    }
    Row {
        id: row
        x: 2
        y: 2
        Repeater {
            model: control.titles
            Item {
                id: segment
                required property int index
                required property string modelData
                readonly property bool selected: index === control.current
                objectName: "segment" + index
                // As wide as its title in bold, so picking a segment moves none of them.
                width: Math.ceil(bold.advanceWidth) + 24
                height: 24
                // The picked segment holds the switch's focus, so a screen reader announces each
                // section as Left and Right reach it; the keys go on to the switch.
                focus: selected
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.selected: selected
                Accessible.onPressAction: control.picked(index)
                Rectangle {
                    anchors.fill: parent
                    radius: 5
                    visible: segment.selected
                    color: Theme.cardBackground
                    border.width: 1
                    border.color: Theme.hairline
                }
                TextMetrics {
                    id: bold
                    text: segment.modelData
                    font.family: Theme.fontFamily
                    font.pointSize: 12.5 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: segment.modelData
                    textFormat: Text.PlainText
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pointSize: 12.5 * Theme.ptScale
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                }
                TapHandler {
                    onTapped: {
                        control.forceActiveFocus(Qt.MouseFocusReason)
                        control.picked(segment.index)
                    }
                }
            }
        }
    }
}
