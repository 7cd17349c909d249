import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import Talvo.Kit
import Talvo.Shell
import Talvo.Overview

// One card of the overview's grid: a header that opens the section, then the newest items that fit,
// each opening its item; an empty card offers to start (or, for the history, says how). Only the files
// card takes dropped files.
Item {
    id: card
    required property CardModel model
    /// The drop handler of the page, for the files card.
    property MediaDrop mediaDrop: null
    /// True: the card takes the height it is given and shows as many rows as fit.
    property bool fill: false
    readonly property bool hovering: hover.hovered
    property bool dropTargeted: false
    // Rows grow with larger text; the model counts in rows of the designed height.
    readonly property int shownRows: card.model.rowsFor(body.height / Theme.textScale, card.fill)
    implicitHeight: Math.max(170, column.implicitHeight + 28)
    Accessible.role: Accessible.Grouping
    Accessible.name: card.model.title

    onShownRowsChanged: card.model.limit = shownRows
    Component.onCompleted: card.model.limit = shownRows

    HoverHandler { id: hover }

    HoverCard {
        anchors.fill: parent
        hovering: card.hovering
        tint: card.dropTargeted ? Theme.tintPurple : undefined
    }
    Shape {
        // The drop outline: dashed 6 on, 6 off, 2 wide, inside the card's edge.
        objectName: "dropOutline"
        anchors.fill: parent
        visible: card.dropTargeted
        ShapePath {
            strokeColor: Theme.tintPurple
            strokeWidth: 2
            strokeStyle: ShapePath.DashLine
            dashPattern: [3, 3]
            fillColor: "transparent"
            PathSvg { path: Theme.roundedRectSvgPath(card.width - 2, card.height - 2, 13) }
        }
        x: 1
        y: 1
    }

    DropArea {
        objectName: "cardDrop"
        anchors.fill: parent
        // Every card is a drop target, so a drop on it never reaches the page behind; only the files
        // card shows the drag and takes the files.
        enabled: card.mediaDrop !== null
        // A drag it does not take is still held here, with no action, so that the pointer shows it
        // cannot drop; the platform asks again at every move.
        onEntered: (drag) => {
            card.dropTargeted = card.model.acceptsDrops && drag.hasUrls
            if (!card.dropTargeted)
                drag.action = Qt.IgnoreAction
        }
        onPositionChanged: (drag) => {
            if (!card.dropTargeted)
                drag.action = Qt.IgnoreAction
        }
        onExited: card.dropTargeted = false
        onDropped: (drop) => {
            card.dropTargeted = false
            if (card.model.acceptsDrops && card.mediaDrop.handleMediaDrop(drop.urls))
                drop.accept(Qt.CopyAction)
            else
                drop.accepted = false
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8

        PressableButton {
            id: header
            objectName: "cardHeader"
            Layout.fillWidth: true
            implicitHeight: 24
            pressedScale: 1
            text: card.model.title
            onClicked: card.model.open()
            contentItem: RowLayout {
                spacing: 8
                IconBadge { symbol: card.model.symbol; color: Theme[card.model.tint]; size: 20 }
                Text {
                    text: card.model.title
                    textFormat: Text.PlainText
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pointSize: 13.5 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
                CountBadge { objectName: "countBadge"; count: card.model.total }
                Item { Layout.fillWidth: true }
                Text {
                    text: qsTr("See all")
                    textFormat: Text.PlainText
                    opacity: card.hovering ? 1 : 0
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pointSize: 11.5 * Theme.ptScale
                }
                SymbolIcon { name: "chevron.right"; size: 11; color: Theme.tertiary }
            }
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: card.fill
            // Three rows at most, whatever a filled card shows: what it shows follows its height, never
            // the other way round.
            implicitHeight: card.model.total === 0 ? 90 : Math.min(card.model.total, 3) * 44 * Theme.textScale - 2

            PressableButton {
                objectName: "emptyStarter"
                anchors.fill: parent
                visible: card.model.total === 0 && card.model.emptyIsButton
                pressedScale: 0.98
                text: card.model.emptyText
                onClicked: card.model.startEmpty()
                contentItem: ColumnLayout {
                    spacing: 6
                    Item { Layout.fillHeight: true }
                    SymbolIcon {
                        Layout.alignment: Qt.AlignHCenter
                        name: card.model.emptySymbol
                        size: 20
                        color: Theme[card.model.tint]
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: card.model.emptyText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pointSize: 12 * Theme.ptScale
                    }
                    Item { Layout.fillHeight: true }
                }
            }
            Text {
                objectName: "emptyHint"
                anchors.fill: parent
                visible: card.model.total === 0 && !card.model.emptyIsButton
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
                text: card.model.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 12 * Theme.ptScale
            }

            Column {
                id: rows
                width: parent.width
                spacing: 2
                // The card's limit keeps only the rows that fit; nothing is clipped, so a focused row's
                // ring shows whole.
                height: implicitHeight
                Repeater {
                    model: card.model
                    HoverRow {
                        id: row
                        required property int index
                        required property string title
                        required property string detail
                        required property string preview
                        required property string iconId
                        required property string symbol
                        required property bool gradientTile
                        required property bool hasAudio
                        width: rows.width // qmllint disable unqualified
                        text: title
                        ToolTip.visible: row.hovered && card.model.rowTip !== "" // qmllint disable unqualified
                        ToolTip.text: card.model.rowTip // qmllint disable unqualified
                        ToolTip.delay: 500
                        onClicked: card.model.activate(index) // qmllint disable unqualified
                        contentItem: RowLayout {
                            spacing: 10
                            RecordingIcon {
                                iconId: row.iconId
                                symbol: row.symbol
                                gradientTile: row.gradientTile
                                size: 26
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                Text {
                                    objectName: "rowTitle"
                                    Layout.fillWidth: true
                                    // Beside the icon whatever the title's script, like the time line
                                    // under it; the title keeps its own reading order and elision.
                                    horizontalAlignment: Text.AlignLeft
                                    text: row.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Theme.primary
                                    font.family: Theme.fontFamily
                                    font.pointSize: 12.5 * Theme.ptScale
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: row.detail
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.secondary
                                    font.family: Theme.monoFamily
                                    font.pointSize: 11 * Theme.ptScale
                                }
                            }
                            // The preview takes at most two fifths of the row: the title keeps the rest,
                            // and a narrow card shows no preview.
                            Text {
                                objectName: "rowPreview"
                                readonly property real room: Math.min(implicitWidth, 260, row.width * 0.4)
                                Layout.preferredWidth: room
                                Layout.maximumWidth: room
                                visible: row.preview !== "" && row.width >= 280
                                horizontalAlignment: Text.AlignRight
                                text: row.preview
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.tertiary
                                font.family: Theme.fontFamily
                                font.pointSize: 11.5 * Theme.ptScale
                            }
                            SymbolIcon {
                                visible: row.hasAudio
                                name: "play.circle.fill"
                                size: 14
                                color: Theme.tintCoral
                                opacity: 0.8
                            }
                        }
                    }
                }
            }
        }
    }
}
