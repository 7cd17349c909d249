import QtQuick
import QtQuick.Layouts
import Talvo.Kit

// A large tile that starts something: a round icon, a title, one line under it and, at the right, the
// menu shortcut that does the same. Tinted while its recording runs. A button: Space and Return click it.
PressableButton {
    id: tile
    property string subtitle
    property string symbol
    property color tint: Theme.tintBlue
    property string shortcut
    property bool live: false
    /// Whether the shortcut shows; the page shows all tiles' shortcuts or none.
    property bool showShortcut: roomForShortcut
    pressedScale: 0.97
    ringRadius: 16
    implicitHeight: 58 * Theme.textScale
    Accessible.description: subtitle

    background: Rectangle {
        radius: 16
        color: tile.live ? Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.12)
                         : tile.hovered ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07) : Theme.faintFill
        border.width: 1
        border.color: tile.live ? Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.5)
                                : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, tile.hovered ? 0.10 : 0)
        Behavior on color { ColorAnimation { duration: 150 * Theme.motion; easing.type: Easing.OutCubic } }
    }

    /// The width the tile needs to show its whole title (the page puts fewer tiles in a row below it).
    readonly property real titleRoom: 12 + 36 + 11 + titleText.implicitWidth + 12
    // The shortcut gives way when the tile is too narrow for it beside the whole title and subtitle.
    readonly property bool roomForShortcut: shortcut !== "" && width >= 12 + 36 + 11 + 11 + 4 + 12
        + Math.max(titleText.implicitWidth, subtitleText.implicitWidth) + shortcutText.implicitWidth

    // The content lies over the button rather than in its contentItem, so that its parts can have ids.
    contentItem: Item {}
    RowLayout {
        anchors.fill: parent
        spacing: 11
        Item {
            Layout.leftMargin: 12
            implicitWidth: 36
            implicitHeight: 36
            scale: tile.hovered ? 1.06 : 1
            Behavior on scale { NumberAnimation { duration: 150 * Theme.motion; easing.type: Easing.OutCubic } }
            Rectangle {
                // shadow
                anchors.fill: parent
                anchors.topMargin: 2
                anchors.bottomMargin: -2
                radius: width / 2
                color: Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, tile.hovered ? 0.3 : 0.18)
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.lighter(tile.tint, 1.12) }
                    GradientStop { position: 1; color: tile.tint }
                }
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: tile.symbol
                size: 15
                color: "white"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: tile.roomForShortcut ? 0 : 12
            spacing: 2
            Text {
                id: titleText
                Layout.fillWidth: true
                text: tile.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.primary
                font.family: Theme.roundedFamily
                font.pointSize: 13.5 * Theme.ptScale
                font.weight: Font.DemiBold
            }
            Text {
                id: subtitleText
                objectName: "tileSubtitle"
                Layout.fillWidth: true
                text: tile.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: tile.live ? tile.tint : Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * Theme.ptScale
            }
        }
        Text {
            id: shortcutText
            objectName: "tileShortcut"
            Layout.leftMargin: 4
            Layout.rightMargin: 12
            visible: tile.showShortcut && tile.shortcut !== ""
            text: tile.shortcut
            textFormat: Text.PlainText
            color: Theme.tertiary
            font.family: Theme.roundedFamily
            font.pointSize: 10.5 * Theme.ptScale
            font.weight: Font.Medium
        }
    }
}
