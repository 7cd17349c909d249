import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Recordings

// The details column beside a ready recording, made anew for each recording: its speakers (meetings),
// the write-up, the tasks, the information rows and the actions. Everything comes from the view-model;
// nothing shows when the recording is gone.
Item {
    id: root
    required property InspectorContext context
    required property string recordingId
    readonly property RecordingInspectorModel model: inspector
    /// Set by the first frame that shows the inspector.
    property bool shown: false
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Details")

    RecordingInspectorModel {
        id: inspector
        context: root.context
        recordingId: root.recordingId
    }

    // One list: its rows are the speakers, made as they come into view (the rest over the next frames),
    // so a meeting with many speakers shows its inspector without making every row first. The heading
    // is the list's header and the other sections are its footer.
    ListView {
        id: scroll
        objectName: "inspectorScroll"
        anchors.fill: parent
        visible: inspector.exists
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        spacing: 8
        // No current row: the list would scroll the header away to show the first speaker.
        currentIndex: -1
        highlightFollowsCurrentItem: false
        // Rows past the view are made in the frames after the first, so Tab soon reaches every speaker.
        cacheBuffer: root.shown ? 2000 : 0
        model: inspector.kind === "meeting" ? inspector.speakers : []

        // The header, the rows and the footer are components of their own that lay out on the page.
        // qmllint disable unqualified
        header: Item {
            width: scroll.width
            height: speakersHeading.visible ? 18 + speakersHeading.height + (scroll.count > 0 ? 8 : 0) : 18
            CapsLabel {
                id: speakersHeading
                objectName: "speakersHeading"
                x: 16
                y: 18
                visible: inspector.kind === "meeting"
                text: qsTr("Speakers")
            }
        }

        delegate: SpeakerRow {
            required property var modelData
            x: 16
            width: scroll.width - 32
            name: modelData.name
            shareText: modelData.shareText
            inspector: root.model
        }

        footer: Item {
            id: tail
            width: scroll.width
            height: sections.y + sections.implicitHeight + 18

            // The height a speaker's row has at least: its name's line and the list's spacing.
            FontMetrics {
                id: nameMetrics
                font.family: Theme.fontFamily
                font.pointSize: 12.5 * Theme.ptScale
                font.weight: Font.Medium
            }
            // Below the view when the speakers' rows alone fill it: the sections are then made in
            // the frames after the first, so a meeting with many speakers shows its inspector sooner.
            readonly property bool belowView: (scroll.headerItem ? scroll.headerItem.height : 0)
                                              + scroll.count * (Math.floor(nameMetrics.height) + scroll.spacing)
                                              > scroll.height

            Loader {
                id: sections
                x: 16
                // The rename hint keeps close to the rows; any other section keeps the sections' distance.
                y: inspector.kind !== "meeting" ? 0 : (inspector.renameHint ? 8 : 20)
                width: scroll.width - 32
                active: !tail.belowView || root.shown
                asynchronous: tail.belowView
                sourceComponent: sectionsComponent
            }

            Component {
                id: sectionsComponent
                ColumnLayout {
                    id: column
                    spacing: 20

                    Text {
                        visible: inspector.renameHint
                        Layout.fillWidth: true
                        text: qsTr("Click a name to rename it everywhere.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.tertiary
                        font.family: Theme.fontFamily
                        font.pointSize: 10.5 * Theme.ptScale
                    }

                    ColumnLayout {
                        objectName: "writeUpSection"
                        Layout.fillWidth: true
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            CapsLabel {
                                text: inspector.writeUpTitle === "Highlights" ? qsTr("Highlights") : qsTr("Summary")
                                count: inspector.kind === "note" ? inspector.highlights.length : undefined
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                            PressableButton {
                                id: writeAgain
                                objectName: "writeAgain"
                                enabled: !inspector.working
                                implicitWidth: 20
                                implicitHeight: 20
                                ringRadius: 10
                                text: inspector.writeAgainTip
                                ToolTip.visible: hovered
                                ToolTip.delay: 600
                                ToolTip.text: inspector.writeAgainTip
                                onClicked: inspector.writeUp()
                                contentItem: Item {
                                    SymbolIcon {
                                        anchors.centerIn: parent
                                        visible: !inspector.working
                                        name: "arrow.clockwise"
                                        size: 11
                                        color: Theme.secondary
                                    }
                                    Spinner {
                                        anchors.centerIn: parent
                                        width: 12
                                        height: 12
                                        visible: inspector.working
                                        running: visible
                                    }
                                }
                            }
                        }
                        Text {
                            objectName: "writeUpError"
                            visible: inspector.error !== ""
                            Layout.fillWidth: true
                            text: inspector.error
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.systemOrange
                            font.family: Theme.fontFamily
                            font.pointSize: 11.5 * Theme.ptScale
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            size: 12
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                            elide: Text.ElideNone
                            visible: inspector.kind === "note" && inspector.highlights.length === 0
                            text: qsTr("No highlights yet.")
                        }
                        Repeater {
                            model: inspector.kind === "note" ? inspector.highlights : []
                            delegate: RowLayout {
                                id: highlightRow
                                required property string modelData
                                Layout.fillWidth: true
                                spacing: 6
                                SymbolIcon {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.topMargin: 4
                                    name: "star.fill"
                                    size: 8
                                    color: Theme.tintAmber
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: highlightRow.modelData
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.primary
                                    font.family: Theme.fontFamily
                                    font.pointSize: 12.5 * Theme.ptScale
                                }
                            }
                        }
                        Text {
                            objectName: "summaryNote"
                            visible: inspector.kind !== "note" && inspector.hasSummary
                            Layout.fillWidth: true
                            text: inspector.summaryNote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.tertiary
                            font.family: Theme.fontFamily
                            font.pointSize: 11.5 * Theme.ptScale
                        }
                        PressableButton {
                            id: summarize
                            objectName: "summarize"
                            visible: inspector.kind !== "note" && !inspector.hasSummary
                            enabled: !inspector.working
                            Layout.fillWidth: true
                            implicitHeight: 32
                            pressedScale: 0.98
                            ringRadius: 10
                            text: qsTr("Summarize")
                            onClicked: inspector.writeUp()
                            opacity: enabled ? 1 : 0.5
                            background: Rectangle {
                                radius: 8
                                color: summarize.down ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.14)
                                                      : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.06)
                                border.width: 1
                                border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
                            }
                            contentItem: Item {
                                Row {
                                    anchors.centerIn: parent
                                    spacing: 6
                                    SymbolIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "sparkles"
                                        size: 13
                                        color: Theme.primary
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: summarize.text
                                        textFormat: Text.PlainText
                                        color: Theme.primary
                                        font.family: Theme.fontFamily
                                        font.pointSize: 13 * Theme.ptScale
                                        font.weight: Font.Medium
                                    }
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "tasksSection"
                        Layout.fillWidth: true
                        spacing: 8
                        CapsLabel {
                            text: qsTr("Tasks")
                            count: inspector.tasks.length
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            size: 12
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                            elide: Text.ElideNone
                            visible: inspector.tasks.length === 0
                            text: qsTr("No to-dos found.")
                        }
                        Repeater {
                            model: inspector.tasks
                            delegate: PressableButton {
                                id: taskRow
                                objectName: "task"
                                required property var modelData
                                Layout.fillWidth: true
                                pressedScale: 0.99
                                ringRadius: 6
                                text: modelData.text
                                implicitHeight: implicitContentHeight
                                checkable: false
                                Accessible.role: Accessible.CheckBox
                                Accessible.checkable: true
                                Accessible.checked: modelData.done
                                onClicked: root.model.toggleTask(taskRow.modelData.id)
                                contentItem: RowLayout {
                                    spacing: 8
                                    SymbolIcon {
                                        Layout.alignment: Qt.AlignTop
                                        Layout.topMargin: 1
                                        name: taskRow.modelData.done ? "checkmark.circle.fill" : "circle"
                                        size: 13
                                        color: taskRow.modelData.done ? Theme.tintGreen : Theme.secondary
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: taskRow.modelData.text
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        horizontalAlignment: Text.AlignLeft
                                        font.strikeout: taskRow.modelData.done
                                        color: taskRow.modelData.done ? Theme.secondary : Theme.primary
                                        font.family: Theme.fontFamily
                                        font.pointSize: 12.5 * Theme.ptScale
                                    }
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "infoSection"
                        Layout.fillWidth: true
                        spacing: 6
                        CapsLabel {
                            text: qsTr("Information")
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Repeater {
                                model: inspector.info
                                delegate: Item {
                                    id: infoItem
                                    required property var modelData
                                    Layout.fillWidth: true
                                    implicitHeight: infoRow.implicitHeight + 12
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.label + ": " + modelData.value
                                    // Name and value side by side where both fit whole; otherwise, at the
                                    // desktop's larger text, the value goes under its name.
                                    GridLayout {
                                        id: infoRow
                                        readonly property bool sideBySide:
                                            Math.ceil(infoName.implicitWidth) + Math.ceil(infoValue.implicitWidth)
                                            + columnSpacing <= width
                                        anchors.left: parent.left
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        columns: sideBySide ? 2 : 1
                                        columnSpacing: 12
                                        rowSpacing: 2
                                        Text {
                                            id: infoName
                                            Layout.fillWidth: true
                                            text: infoItem.modelData.label
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            color: Theme.secondary
                                            font.family: Theme.fontFamily
                                            font.pointSize: 12 * Theme.ptScale
                                        }
                                        Text {
                                            id: infoValue
                                            Layout.minimumWidth: infoRow.sideBySide ? Math.ceil(implicitWidth) : 0
                                            Layout.maximumWidth: infoRow.width
                                            Layout.alignment: infoRow.sideBySide ? Qt.AlignRight : Qt.AlignLeft
                                            text: infoItem.modelData.value
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            color: Theme.primary
                                            font.family: Theme.fontFamily
                                            font.pointSize: 12 * Theme.ptScale
                                            font.weight: Font.Medium
                                        }
                                    }
                                    Rectangle {
                                        anchors.left: parent.left
                                        anchors.right: parent.right
                                        anchors.bottom: parent.bottom
                                        height: 1
                                        color: Theme.hairline
                                        opacity: 0.6
                                    }
                                }
                            }
                        }
                    }

                    Flow {
                        id: actions
                        objectName: "actions"
                        Layout.fillWidth: true
                        spacing: 6
                        ActionButton {
                            id: followUp
                            width: Math.min(implicitWidth, actions.width)
                            objectName: "followUp"
                            visible: inspector.kind === "meeting"
                            prominent: true
                            symbol: "envelope"
                            text: qsTr("Follow-up Email")
                            onClicked: {
                                popover.active = true
                                popover.item.open() // qmllint disable type
                            }
                            // The popover and the menu below are made when first asked for, not with every
                            // inspector.
                            Loader {
                                id: popover
                                active: false
                                sourceComponent: FollowUpPopover {
                                    parent: followUp
                                    inspector: root.model
                                    margins: 8
                                    // Below the button, or above it when the window has no room below; its right
                                    // edge within the inspector. The side is bound to the height: the first time
                                    // the popover opens it is laid out only as it shows.
                                    property real roomBelow: 0
                                    y: roomBelow >= height + 14 ? followUp.height + 6 : -height - 6
                                    onAboutToShow: {
                                        x = Math.min(0, root.width - 16 - width - followUp.mapToItem(root, 0, 0).x)
                                        roomBelow = followUp.Window.height - followUp.mapToItem(null, 0, followUp.height).y
                                    }
                                }
                            }
                        }
                        ActionButton {
                            id: exportButton
                            width: Math.min(implicitWidth, actions.width)
                            objectName: "export"
                            symbol: "square.and.arrow.up"
                            text: qsTr("Export")
                            onClicked: {
                                exportMenu.active = true
                                const menu = exportMenu.item
                                menu.roomBelow = exportButton.Window.height - 8 // qmllint disable type
                                                 - exportButton.mapToItem(null, 0, exportButton.height).y
                                menu.open() // qmllint disable type
                            }
                            Loader {
                                id: exportMenu
                                active: false
                                sourceComponent: KitMenu {
                                    id: menu
                                    objectName: "exportMenu"
                                    parent: exportButton
                                    // Below the button, or above it where the window has no room below: never
                                    // over the button. Bound, so it follows the menu's height as it is laid out.
                                    property real roomBelow: 0
                                    y: roomBelow >= height + 4 ? exportButton.height + 4 : -height - 4
                                    // The save dialog comes up once the menu is gone, not over its picture.
                                    function exportLater(format: int) {
                                        exportTimer.format = format
                                        exportTimer.start()
                                    }
                                    Timer {
                                        id: exportTimer
                                        property int format: 0
                                        interval: 0
                                        onTriggered: inspector.exportAs(format)
                                    }
                                    KitMenuItem {
                                        objectName: "exportItem"
                                        text: inspector.exportFormats[0].label
                                        onTriggered: menu.exportLater(0)
                                    }
                                    KitMenuItem {
                                        objectName: "exportItem"
                                        text: inspector.exportFormats[1].label
                                        onTriggered: menu.exportLater(1)
                                    }
                                    KitMenuItem {
                                        objectName: "exportItem"
                                        text: inspector.exportFormats[2].label
                                        onTriggered: menu.exportLater(2)
                                    }
                                    KitMenuItem {
                                        objectName: "exportItem"
                                        text: inspector.exportFormats[3].label
                                        onTriggered: menu.exportLater(3)
                                    }
                                    KitMenuSeparator {}
                                    KitMenuItem {
                                        objectName: "exportItem"
                                        text: qsTr("Copy Transcript")
                                        onTriggered: inspector.copyTranscript()
                                    }
                                    KitMenuItem {
                                        objectName: "exportItem"
                                        text: qsTr("Copy as Markdown")
                                        onTriggered: inspector.copyMarkdown()
                                    }
                                    KitMenuSeparator {}
                                    KitMenuItem {
                                        objectName: "exportItem"
                                        text: qsTr("Transcribe Again")
                                        onTriggered: inspector.transcribeAgain()
                                    }
                                }
                            }
                        }
                        ActionButton {
                            objectName: "showFiles"
                            width: Math.min(implicitWidth, actions.width)
                            symbol: "folder"
                            text: qsTr("Show in File Manager")
                            onClicked: inspector.showInFileManager()
                        }
                        ActionButton {
                            objectName: "delete"
                            width: Math.min(implicitWidth, actions.width)
                            symbol: "trash"
                            destructive: true
                            text: qsTr("Delete")
                            onClicked: inspector.requestDelete()
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    // Once the frame is out, from the next turn of the event loop: the window spends its spare time
    // after a frame on waiting incubations, which would hold up the frame's own handlers. A timer of
    // the inspector's own goes with it when another recording is selected first.
    Connections {
        target: root.shown ? null : root.Window.window
        function onFrameSwapped() { shownTimer.start() }
    }
    Timer {
        id: shownTimer
        interval: 0
        onTriggered: root.shown = true
    }
}
