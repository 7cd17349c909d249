import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Recordings

// The page of one recording in the detail card: the header (details line, delete, the inspector's
// switch, the title, the lede, the tags), what its status shows (the recording notice, the progress,
// the failure with "Try Again", or the note or summary) and the transcript, then the bottom bar with the
// player and the reading time. The whole column scrolls as one list whose rows are the transcript's
// segments, built only as they come into view. Nothing shows for a recording the library no longer has.
Item {
    id: root
    required property RecordingPaperModel paper
    property bool showInspector: true
    signal inspectorToggled()

    readonly property bool ready: paper.status === "ready"
    readonly property bool isNote: paper.kind === "note"
    readonly property real columnWidth: Math.min(760, width)
    readonly property real columnX: Math.max(0, (width - columnWidth) / 2)
    // The transcript's times stand in the column's left margin, as wide as the widest of them in their
    // font: larger text or a meeting past an hour widens them, and a narrow page moves the rows right
    // rather than cut the times off at the list's edge.
    readonly property real timeWidth: Math.max(40, Math.ceil(timeSample.advanceWidth))
    readonly property real rowX: Math.max(0, columnX + 48 - 18 - timeWidth)
    TextMetrics {
        id: timeSample
        text: root.paper.player.duration >= 3600 ? "00:00:00" : "00:00"
        font.family: Theme.monoFamily
        font.pointSize: 11 * Theme.ptScale
    }
    visible: paper.present
    Accessible.role: Accessible.Pane
    Accessible.name: paper.title

    Component.onCompleted: root.paper.appear()
    Component.onDestruction: root.paper.disappear()

    Connections {
        target: root.paper
        function onRecordingIdChanged() {
            transcript.followTop = true
            transcript.positionViewAtBeginning()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: transcript
            objectName: "transcriptList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 14
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            // No current row: the list would scroll the header away to show the first segment.
            currentIndex: -1
            highlightFollowsCurrentItem: false
            // The list keeps its first row in place when the header above it grows (the title wraps, a
            // tag line is added): until the user scrolls, the page stays at its top.
            property bool followTop: true
            onMovementStarted: followTop = false
            onMovementEnded: followTop = atYBeginning
            // A voice note's transcript is folded away until asked for.
            model: root.ready && (!root.isNote || root.paper.showTranscript) ? root.paper.transcript : null
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Transcript")
            ScrollBar.vertical: ScrollBar {
                onPressedChanged: if (pressed) transcript.followTop = false
            }

            // The header, the rows and the footer are components of their own that lay out on the page.
            // qmllint disable unqualified
            header: Item {
                // Until the header is complete the list is still making it: moving the view then makes
                // the list ask for its header again, from within the header's own making. The list shows
                // a new header from its top anyway.
                property bool complete: false
                width: transcript.width
                implicitHeight: paperColumn.implicitHeight + 26 + (transcript.count > 0 ? 14 : 20)
                height: implicitHeight
                onHeightChanged: if (complete && transcript.followTop) transcript.positionViewAtBeginning()
                Component.onCompleted: complete = true

                ColumnLayout {
                    id: paperColumn
                    x: root.columnX + 36
                    y: 26
                    width: root.columnWidth - 72
                    spacing: 14

                    // ---- header block
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                objectName: "detailLine"
                                Layout.fillWidth: true
                                text: root.paper.detailLine
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.secondary
                                font.family: Theme.fontFamily
                                font.pointSize: 10.5 * Theme.ptScale
                                font.weight: Font.Medium
                                font.letterSpacing: 0.5
                            }
                            PressableButton {
                                id: trash
                                objectName: "deleteButton"
                                visible: root.paper.status !== "recording"
                                implicitWidth: 22
                                implicitHeight: 22
                                text: qsTr("Delete")
                                ToolTip.visible: hovered
                                ToolTip.text: qsTr("Delete (Del)")
                                ToolTip.delay: 500
                                contentItem: SymbolIcon {
                                    name: "trash"
                                    size: 13
                                    color: trash.hovered ? Theme.primary : Theme.secondary
                                }
                                onClicked: root.paper.requestDelete()
                            }
                            PressableButton {
                                id: inspectorButton
                                objectName: "inspectorButton"
                                implicitWidth: 22
                                implicitHeight: 22
                                text: root.showInspector ? qsTr("Hide details") : qsTr("Show details")
                                ToolTip.visible: hovered
                                ToolTip.text: text
                                ToolTip.delay: 500
                                contentItem: SymbolIcon {
                                    name: "sidebar.right"
                                    size: 13
                                    color: root.showInspector ? Theme.tintBlue : Theme.secondary
                                }
                                onClicked: root.inspectorToggled()
                            }
                        }

                        EditableText {
                            id: titleField
                            objectName: "titleField"
                            Layout.fillWidth: true
                            placeholder: qsTr("Title")
                            size: 26
                            weight: Font.Bold
                            singleLine: true
                            value: root.paper.title
                            onEdited: (text) => root.paper.setTitle(text)
                        }

                        PlainLabel {
                            objectName: "lede"
                            Layout.fillWidth: true
                            visible: root.paper.lede !== ""
                            text: root.paper.lede
                            size: 14
                            wrapMode: Text.Wrap
                            elide: Text.ElideNone
                            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.8)
                        }

                        TagEditor {
                            objectName: "tagEditor"
                            Layout.fillWidth: true
                            Layout.preferredHeight: implicitHeight
                            tags: root.paper.tags
                            onAddRequested: (draft) => root.paper.addTag(draft)
                            onRemoveRequested: (tag) => root.paper.removeTag(tag)
                        }
                    }

                    // ---- status: recording
                    StatusText {
                        objectName: "recordingNotice"
                        Layout.topMargin: 10
                        visible: root.paper.status === "recording"
                        symbol: "record.circle"
                        tint: Theme.systemRed
                        title: qsTr("Recording\u2026")
                        subtitle: qsTr("The transcript appears when you stop.")
                    }

                    // ---- status: transcribing
                    ColumnLayout {
                        objectName: "transcribing"
                        Layout.topMargin: 10
                        visible: root.paper.status === "transcribing"
                        spacing: 8
                        Spinner {
                            visible: root.paper.progress < 0
                            implicitWidth: 16
                            implicitHeight: 16
                            running: visible
                        }
                        Rectangle {
                            objectName: "progressBar"
                            visible: root.paper.progress >= 0
                            Layout.preferredWidth: Math.min(280, paperColumn.width)
                            implicitHeight: 6
                            radius: 3
                            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.1)
                            Accessible.role: Accessible.ProgressBar
                            Accessible.name: root.paper.stageText
                            Rectangle {
                                width: parent.width * Math.max(0, root.paper.progress)
                                height: parent.height
                                radius: 3
                                color: Theme.tintBlue
                            }
                        }
                        PlainLabel {
                            objectName: "stage"
                            Layout.fillWidth: true
                            text: root.paper.stageText
                            size: 12.5
                            color: Theme.secondary
                        }
                    }

                    // ---- status: failed
                    ColumnLayout {
                        objectName: "failed"
                        Layout.fillWidth: true
                        visible: root.paper.status === "failed"
                        spacing: 10
                        StatusText {
                            Layout.fillWidth: true
                            Layout.topMargin: 10
                            symbol: "exclamationmark.triangle.fill"
                            tint: Theme.systemOrange
                            title: qsTr("Couldn't transcribe")
                            subtitle: root.paper.failure
                        }
                        SystemButton {
                            objectName: "tryAgain"
                            text: qsTr("Try Again")
                            onClicked: root.paper.retry()
                        }
                    }

                    // ---- status: ready
                    WarningLine {
                        objectName: "warning"
                        Layout.fillWidth: true
                        visible: root.ready && root.paper.warning !== ""
                        text: root.paper.warning
                    }

                    ColumnLayout {
                        objectName: "noteSection"
                        Layout.fillWidth: true
                        visible: root.ready && root.isNote
                        spacing: 6
                        CapsLabel { text: qsTr("Note") }
                        EditableText {
                            objectName: "noteEditor"
                            Layout.fillWidth: true
                            Layout.minimumHeight: 200
                            size: 14.5
                            // Only a voice note has the editor: a meeting's transcript joined into one hidden
                            // block would still be laid out, which for a long meeting takes seconds.
                            value: root.ready && root.isNote ? root.paper.noteText : ""
                            onEdited: (text) => root.paper.setNote(text)
                        }
                    }

                    PressableButton {
                        id: disclosure
                        objectName: "transcriptDisclosure"
                        visible: root.ready && root.isNote
                        text: qsTr("Transcript")
                        implicitWidth: disclosureRow.implicitWidth
                        implicitHeight: disclosureRow.implicitHeight + 4
                        Accessible.role: Accessible.Button
                        Accessible.checkable: true
                        Accessible.checked: root.paper.showTranscript
                        contentItem: Row { // qmllint disable deferred-property-id
                            id: disclosureRow
                            spacing: 6
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: root.paper.showTranscript ? "chevron.down" : "chevron.right"
                                size: 10
                                color: Theme.secondary
                            }
                            CapsLabel {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Transcript")
                                count: root.paper.transcript.count
                            }
                        }
                        onClicked: root.paper.showTranscript = !root.paper.showTranscript
                    }

                    Rectangle {
                        objectName: "summaryCard"
                        Layout.fillWidth: true
                        visible: root.ready && !root.isNote && root.paper.summary.trim() !== ""
                        implicitHeight: summaryColumn.implicitHeight + 28
                        radius: 12
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.05)
                        Column {
                            id: summaryColumn
                            x: 14
                            y: 14
                            width: parent.width - 28
                            spacing: 6
                            CapsLabel { text: qsTr("Summary") }
                            TextEdit {
                                objectName: "summaryText"
                                width: parent.width
                                text: root.paper.summary
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                color: Theme.primary
                                font.family: Theme.fontFamily
                                font.pointSize: 13.5 * Theme.ptScale
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }

                    // Said for every kind: a voice note of silence has an empty note to show besides.
                    PlainLabel {
                        objectName: "noSpeech"
                        Layout.topMargin: root.isNote ? 8 : 0
                        visible: root.ready && root.paper.transcript.count === 0
                        text: qsTr("No speech was found in this recording.")
                        size: 13
                        color: Theme.secondary
                    }
                }
            }

            delegate: TranscriptRow {
                required property var model
                x: root.rowX
                width: root.columnX + root.columnWidth - 36 - root.rowX
                timeWidth: root.timeWidth
                time: model.time
                start: model.start
                speaker: model.speaker
                speakerName: model.speakerName
                text: model.text
                bookmarked: model.bookmarked
                playing: model.playing
                onPlayRequested: (seconds) => root.paper.playFrom(seconds)
            }

            footer: Item { width: transcript.width; height: 20 }
            // qmllint enable unqualified
        }

        // ---- bottom bar
        Item {
            objectName: "bottomBar"
            Layout.fillWidth: true
            implicitHeight: bottomRow.implicitHeight + 20
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.hairline
                opacity: 0.5
            }
            // The reading line is never cut: beside the player, whose scrubber takes the rest of the row,
            // while both fit; under it when they do not.
            GridLayout {
                id: bottomRow
                readonly property bool besides: !playerBar.visible
                                                || width >= playerBar.implicitWidth + columnSpacing + readingText.implicitWidth
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                columns: besides ? 2 : 1
                columnSpacing: 12
                rowSpacing: 6
                PlayerBar {
                    id: playerBar
                    objectName: "playerBar"
                    Layout.fillWidth: true
                    Layout.minimumWidth: implicitWidth
                    visible: root.paper.showPlayer
                    model: root.paper.player
                }
                Item {
                    Layout.fillWidth: true
                    visible: !root.paper.showPlayer
                }
                Text {
                    id: readingText
                    objectName: "readingLine"
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    Layout.preferredWidth: implicitWidth
                    Layout.minimumWidth: implicitWidth
                    visible: text !== ""
                    text: root.paper.readingLine
                    textFormat: Text.PlainText
                    color: Theme.secondary
                    font.family: Theme.monoFamily
                    font.pointSize: 10.5 * Theme.ptScale
                }
            }
        }
    }
}
