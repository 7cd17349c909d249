import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.History

// One dictation in its day card: the play button, the text cut to two lines over its details, copy and
// delete under the pointer, and a chevron. The page expands one row at a time: the whole text, the text
// before clean-up when clean-up changed it, and buttons to play, show, and copy. The first row of a day
// carries the day's heading; the card's rounded ends are drawn by its first and last rows.
Item {
    id: row
    required property int index
    required property var dictationId
    required property string preview
    required property string text
    required property string rawText
    required property bool rawDiffers
    required property string details
    required property string iconId
    required property bool hasAudio
    required property string dayTitle
    required property int dayCount
    required property bool firstOfDay
    required property bool lastOfDay
    required property bool expanded
    required property bool playing
    required property real progress
    /// The page's list model, for the row's commands.
    property HistoryModel history: null
    /// The row has the keyboard's focus (the list's current row while the list has it).
    property bool focused: false
    readonly property bool hovering: hover.hovered
    readonly property bool showActions: hovering || expanded || focused

    signal menuRequested(real x, real y)

    implicitHeight: heading.height + card.height + (lastOfDay ? 18 : 0)
    Accessible.role: Accessible.ListItem
    Accessible.name: row.text
    Accessible.description: row.details

    Item {
        id: heading
        width: parent.width
        height: row.firstOfDay ? label.implicitHeight + 8 : 0
        visible: row.firstOfDay
        CapsLabel {
            id: label
            objectName: "dayHeading"
            text: row.dayTitle
            count: row.dayCount
        }
    }

    Item {
        id: card
        y: heading.height
        width: parent.width
        height: content.implicitHeight + 20

        // This row's piece of the day card: the rounded rectangle reaches past the piece where the card
        // goes on, so only the card's own ends are rounded.
        Item {
            anchors.fill: parent
            clip: true
            Rectangle {
                x: 0
                y: row.firstOfDay ? 0 : -20
                width: parent.width
                height: parent.height + (row.firstOfDay ? 0 : 20) + (row.lastOfDay ? 0 : 20)
                radius: 14
                color: Theme.cardBackground
                border.width: 1
                border.color: Theme.hairline
            }
            Rectangle {
                objectName: "rowTint"
                x: 1
                y: row.firstOfDay ? 1 : -20
                width: parent.width - 2
                height: parent.height + (row.firstOfDay ? -1 : 20) + (row.lastOfDay ? -1 : 20)
                radius: 13
                color: row.expanded ? Qt.rgba(Theme.tintCoral.r, Theme.tintCoral.g, Theme.tintCoral.b, 0.06)
                     : row.hovering ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.03)
                     : "transparent"
            }
        }
        Rectangle {
            // the divider to the next row of the day, indented past the play button
            x: 52
            y: parent.height - 1
            width: parent.width - 52
            height: 1
            visible: !row.lastOfDay
            color: Theme.hairline
        }
        FocusRing {
            shown: row.focused
            anchors.margins: 1
            radius: 10
        }

        HoverHandler { id: hover }
        MouseArea {
            // A click anywhere outside the buttons expands or collapses; a secondary click opens the menu.
            objectName: "rowArea"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (mouse) => {
                if (mouse.button === Qt.RightButton)
                    row.menuRequested(mouse.x, mouse.y + card.y)
                else
                    row.history.toggle(row.index)
            }
        }

        ColumnLayout {
            id: content
            x: 14
            y: 10
            width: parent.width - 28
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                PlayButton {
                    objectName: "rowPlay"
                    Layout.alignment: row.expanded ? Qt.AlignTop : Qt.AlignVCenter
                    available: row.hasAudio
                    playing: row.playing
                    progress: row.progress
                    onActivated: row.history.togglePlayback(row.index)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: row.expanded ? Qt.AlignTop : Qt.AlignVCenter
                    spacing: 3
                    Text {
                        // Collapsed: two lines of the text's start. Each text keeps its own direction.
                        objectName: "rowText"
                        Layout.fillWidth: true
                        visible: !row.expanded
                        text: row.preview
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pointSize: 13 * Theme.ptScale
                    }
                    Loader {
                        // Expanded: all of it, selectable; a click that selects nothing still collapses.
                        Layout.fillWidth: true
                        active: row.expanded
                        visible: active
                        // A bound component cannot be loaded by a Loader in this Qt, so the one loaded here reads
                        // the row through its id, which the linter cannot follow.
                        // qmllint disable unqualified
                        sourceComponent: TextEdit {
                            objectName: "fullText"
                            text: row.text
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            color: Theme.primary
                            selectionColor: Theme.focusRing
                            font.family: Theme.fontFamily
                            font.pointSize: 13 * Theme.ptScale
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            TapHandler { onTapped: row.history.toggle(row.index) }
                        }
                        // qmllint enable unqualified
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        AppIconView { desktopId: row.iconId; fallback: "app.dashed"; size: 14 }
                        Text {
                            objectName: "rowDetails"
                            Layout.fillWidth: true
                            text: row.details
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.secondary
                            font.family: Theme.monoFamily
                            font.pointSize: 11 * Theme.ptScale
                        }
                    }
                }
                Row {
                    objectName: "quickActions"
                    Layout.alignment: row.expanded ? Qt.AlignTop : Qt.AlignVCenter
                    spacing: 4
                    opacity: row.showActions ? 1 : 0
                    enabled: row.showActions
                    CopyIconButton {
                        textToCopy: row.text
                        label: qsTr("Copied")
                        activeFocusOnTab: false
                    }
                    PressableButton {
                        objectName: "trashButton"
                        text: qsTr("Delete")
                        pressedScale: 1
                        activeFocusOnTab: false
                        implicitWidth: 24
                        implicitHeight: 24
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Delete")
                        ToolTip.delay: 500
                        contentItem: SymbolIcon { name: "trash"; size: 13; color: Theme.secondary }
                        onClicked: row.history.remove(row.index)
                    }
                }
                SymbolIcon {
                    Layout.alignment: row.expanded ? Qt.AlignTop : Qt.AlignVCenter
                    name: "chevron.down"
                    size: 10
                    color: Theme.tertiary
                    rotation: row.expanded ? 180 : 0
                }
            }

            Loader {
                objectName: "expandedBlock"
                Layout.fillWidth: true
                Layout.leftMargin: 44
                active: row.expanded
                visible: active
                // A bound component cannot be loaded by a Loader in this Qt, so the one loaded here reads
                // the row through its id, which the linter cannot follow.
                // qmllint disable unqualified
                sourceComponent: ColumnLayout {
                    spacing: 8
                    opacity: 0
                    Component.onCompleted: opacity = 1
                    Behavior on opacity { NumberAnimation { duration: 220 * Theme.motion; easing.type: Easing.OutCubic } }

                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: row.rawDiffers
                        spacing: 3
                        Text {
                            objectName: "beforeCleanUp"
                            text: qsTr("BEFORE CLEAN-UP")
                            textFormat: Text.PlainText
                            color: Theme.tertiary
                            font.family: Theme.fontFamily
                            font.pointSize: 9.5 * Theme.ptScale
                            font.weight: Font.DemiBold
                            font.letterSpacing: 0.6
                        }
                        TextEdit {
                            Layout.fillWidth: true
                            text: row.rawDiffers ? row.rawText : ""
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            color: Theme.secondary
                            selectionColor: Theme.focusRing
                            font.family: Theme.fontFamily
                            font.pointSize: 12 * Theme.ptScale
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        RowButton {
                            objectName: "playAudio"
                            visible: row.hasAudio
                            text: row.playing ? qsTr("Pause") : qsTr("Play Audio")
                            symbol: row.playing ? "pause.fill" : "play.fill"
                            onClicked: row.history.togglePlayback(row.index)
                        }
                        RowButton {
                            objectName: "showInFileManager"
                            visible: row.hasAudio
                            text: qsTr("Show in File Manager")
                            symbol: "folder"
                            onClicked: row.history.showInFileManager(row.index)
                        }
                        Text {
                            objectName: "noAudio"
                            visible: !row.hasAudio
                            height: 22
                            verticalAlignment: Text.AlignVCenter
                            text: qsTr("No audio saved for this dictation (older entries were text only).")
                            textFormat: Text.PlainText
                            color: Theme.tertiary
                            font.family: Theme.fontFamily
                            font.pointSize: 11.5 * Theme.ptScale
                        }
                        RowButton {
                            objectName: "copyText"
                            text: qsTr("Copy Text")
                            symbol: "doc.on.doc"
                            onClicked: row.history.copyText(row.index)
                        }
                        RowButton {
                            objectName: "copyOriginal"
                            visible: row.rawDiffers
                            text: qsTr("Copy Original")
                            symbol: "ear"
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("What the speech engine heard, before Talvo cleaned it up")
                            ToolTip.delay: 500
                            onClicked: row.history.copyOriginal(row.index)
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
