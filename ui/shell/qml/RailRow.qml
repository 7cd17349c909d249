import QtQuick
import QtQuick.Layouts
import Talvo.Kit

// One section's row: symbol, label and, at the end, the pulsing live dot or the count. The current
// section's row is filled with the brand gradient.
PressableButton {
    id: row
    property string section
    property string symbol
    property bool selected: false
    property string badge: ""
    property bool live: false

    pressedScale: 0.97
    ringRadius: 12
    // The row, and its symbol, grow with the desktop's larger text.
    implicitHeight: 32 * Theme.textScale
    // What its symbol, name and count ask for side by side: the rail widens to it at larger text.
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    checkable: false
    // The live dot blinks between full and 35 % opacity, 0.8 s each way, while it shows; not while the
    // window is hidden or minimised.
    property real pulse
    SequentialAnimation on pulse {
        running: row.live && Theme.motion > 0 && row.Window.visibility !== Window.Hidden
                 && row.Window.visibility !== Window.Minimized
        loops: Animation.Infinite
        NumberAnimation { from: 1; to: 0.35; duration: 800; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 0.35; to: 1; duration: 800; easing.type: Easing.InOutQuad }
    }
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.description: live ? qsTr("Recording") : badge
    Accessible.selected: selected

    background: Item {
        Rectangle {
            // shadow: coral at 35 %, 2 down, on the current row
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: 10
            color: Qt.rgba(Theme.tintCoral.r, Theme.tintCoral.g, Theme.tintCoral.b, 0.35)
            opacity: row.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 220 * Theme.motion; easing.type: Easing.OutCubic } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, row.hovered ? 0.06 : 0)
            Behavior on color { ColorAnimation { duration: 150 * Theme.motion; easing.type: Easing.OutCubic } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            opacity: row.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 220 * Theme.motion; easing.type: Easing.OutCubic } }
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.tintCoral }
                GradientStop { position: 1; color: Theme.tintPink }
            }
        }
    }

    contentItem: RowLayout {
        spacing: 9
        SymbolIcon {
            objectName: "railSymbol"
            Layout.leftMargin: 10
            Layout.preferredWidth: 18 * Theme.textScale
            name: row.symbol
            size: 13 * Theme.textScale
            color: row.selected ? "white" : Theme.sectionTint(row.section)
        }
        Text {
            objectName: "railLabel"
            Layout.fillWidth: true
            // The row's end keeps its margin when no count or live dot follows the name.
            Layout.rightMargin: row.live || row.badge !== "" ? 0 : 10
            text: row.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.selected ? "white" : Theme.primary
            font.family: Theme.fontFamily
            font.pointSize: 13 * Theme.ptScale
            font.weight: row.selected ? Font.DemiBold : Font.Medium
        }
        Rectangle {
            objectName: "liveDot"
            visible: row.live
            Layout.rightMargin: 10
            Layout.preferredWidth: 7
            Layout.preferredHeight: 7
            radius: 3.5
            color: row.selected ? "white" : Theme.systemRed
            opacity: Theme.motion > 0 ? row.pulse : 1
        }
        Text {
            objectName: "badge"
            visible: !row.live && row.badge !== ""
            Layout.rightMargin: 10
            text: row.badge
            textFormat: Text.PlainText
            color: row.selected ? Qt.rgba(1, 1, 1, 0.85) : Theme.secondary
            font.family: Theme.roundedFamily
            font.pointSize: 10.5 * Theme.ptScale
            font.weight: Font.DemiBold
        }
    }
}
