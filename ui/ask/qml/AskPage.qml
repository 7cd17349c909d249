import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit
import Talvo.Shell
import Talvo.Ask

// The page of the section "ask": one card holding the conversation (the introduction while it is
// empty, one turn per question, the busy row) and the question field below it. Each answer scrolls its
// turn to the top and gives the field the focus back.
Item {
    id: page
    required property AskModel model
    required property ShellModel shell
    property string section
    property string title
    readonly property real columnWidth: Math.min(760, list.width - 48)
    readonly property real columnX: Math.round((list.width - columnWidth) / 2)
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Component.onCompleted: {
        page.model.pageShown()
        question.field.forceActiveFocus()
    }

    /// Scrolls so that the top of turn `row` is at the top of the view, as far as the content allows.
    /// The turn's text is laid out after it comes in, so for a moment the target follows the content's
    /// height; scrolling by hand lets it go.
    property int pinnedRow: -1
    function scrollToTurn(row) {
        pinnedRow = row
        unpin.restart()
        followPinnedRow(Theme.motion > 0)
    }
    function followPinnedRow(animated) {
        list.forceLayout()
        const from = list.contentY
        list.positionViewAtIndex(pinnedRow, ListView.Beginning)
        const to = list.contentY
        if ((animated || scroll.running) && from !== to) {
            list.contentY = from
            scroll.stop()
            scroll.from = from
            scroll.to = to
            scroll.start()
        }
    }
    Timer {
        id: unpin
        interval: 1000
        onTriggered: page.pinnedRow = -1
    }
    Connections {
        target: page.model
        function onTurnAppended(row) {
            page.scrollToTurn(row)
            question.field.forceActiveFocus()
        }
    }

    /// Scrolls the conversation so that `item` (inside it) shows whole, with its focus ring.
    function reveal(item) {
        if (!item)
            return
        let p = item
        while (p && p !== list.contentItem)
            p = p.parent
        if (!p)
            return
        const top = item.mapToItem(list.contentItem, 0, 0).y - 8
        const bottom = top + item.height + 16
        if (top < list.contentY)
            list.contentY = Math.max(list.originY, top)
        else if (bottom > list.contentY + list.height)
            list.contentY = Math.min(list.originY + list.contentHeight - list.height, bottom - list.height)
    }
    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            page.reveal(page.Window.activeFocusItem)
        }
    }

    // A turn made once off screen, in the frames after the page shows, then dropped: the first answer
    // then finds a turn's types loaded and its fonts ready, instead of the window waiting for them.
    Loader {
        id: warmUp
        objectName: "turnWarmUp"
        visible: false
        width: page.columnWidth
        asynchronous: true
        sourceComponent: TurnView {
            index: -1
            question: "?"
            answer: "…"
            note: "…"
            // The chip's title carries the characters of the library's titles, so the fonts they fall
            // back to are loaded now rather than when an answer shows them.
            // qmllint disable unqualified
            sources: [{number: 1, icon: "waveform", title: "…" + page.model.titleCharacters, date: "…",
                       accessibleName: "…"}]
            // qmllint enable unqualified
            // Its chips come after it: dropped once they are made too.
            onChipsReadyChanged: {
                if (chipsReady)
                    dropWarmUp.start() // qmllint disable unqualified
            }
        }
    }
    Timer {
        id: dropWarmUp
        interval: 0
        onTriggered: warmUp.active = false
    }

    Shadow {
        x: card.x
        y: card.y
        width: Math.max(0, card.width)
        height: Math.max(0, card.height)
        corner: 14
        blur: 6
        offsetY: 1
        color: Qt.rgba(0, 0, 0, 0.06)
    }
    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 8
        radius: 14
        color: Theme.cardBackground

        ListView {
            id: list
            objectName: "conversation"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: inputArea.top
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: 400
            spacing: 18
            ScrollBar.vertical: ScrollBar {}
            model: page.model.turns
            onContentHeightChanged: {
                if (page.pinnedRow >= 0)
                    page.followPinnedRow(false)
            }
            onMovementStarted: page.pinnedRow = -1

            NumberAnimation {
                id: scroll
                target: list
                property: "contentY"
                duration: 350 * Theme.motion
                easing.type: Easing.InOutCubic
            }

            // The header, the turns and the footer are components of their own that lay out on the page.
            // qmllint disable unqualified
            header: Item {
                width: list.width
                // The introduction shows only without turns, so nothing follows it but the busy row, which keeps
                // its own distance.
                height: intro.visible ? intro.height + 24 : 24
                Column {
                    id: intro
                    objectName: "introduction"
                    x: page.columnX
                    y: 24
                    width: page.columnWidth
                    visible: page.model.turns.count === 0
                    topPadding: 20
                    spacing: 14
                    Row {
                        width: parent.width
                        spacing: 10
                        IconBadge {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "sparkles"
                            color: Theme.tintBlue
                            size: 30
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 40
                            spacing: 2
                            PlainLabel {
                                text: qsTr("Ask Talvo")
                                size: 20
                                weight: Font.Bold
                                Accessible.role: Accessible.Heading
                            }
                            PlainLabel {
                                objectName: "libraryLine"
                                width: parent.width
                                text: page.model.libraryLine
                                size: 12.5
                                color: Theme.secondary
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                    ChipFlow {
                        objectName: "suggestions"
                        width: parent.width
                        Repeater {
                            model: page.model.suggestions
                            PillButton {
                                required property string modelData
                                objectName: "suggestion"
                                text: modelData
                                symbol: "text.bubble"
                                onClicked: page.model.askSuggestion(modelData)
                            }
                        }
                    }
                    WarningLine {
                        objectName: "availabilityNote"
                        width: parent.width
                        visible: page.model.availabilityNote !== ""
                        text: page.model.availabilityNote
                    }
                }
            }

            delegate: TurnView {
                x: page.columnX
                width: page.columnWidth
                onOpenSource: (source) => page.model.openSource(index, source)
                onCopyAnswer: page.model.copyAnswer(index)
            }

            footer: Item {
                width: list.width
                height: busyRow.visible ? busyRow.height + 18 + 24 : 24
                Row {
                    id: busyRow
                    objectName: "busyRow"
                    x: page.columnX
                    y: 18
                    spacing: 8
                    visible: page.model.busy
                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        running: busyRow.visible
                    }
                    PlainLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Searching your library…")
                        size: 12.5
                        color: Theme.secondary
                    }
                }
            }
            // qmllint enable unqualified
        }

        Column {
            id: inputArea
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            x: Math.round((parent.width - width) / 2)
            width: Math.min(760, parent.width - 32)
            topPadding: 4
            spacing: 6

            Rectangle {
                width: parent.width
                height: inputRow.height + 20
                radius: 12
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.05)
                Row {
                    id: inputRow
                    x: 14
                    y: 10
                    width: parent.width - 28
                    spacing: 10
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "sparkles"
                        size: 14
                        color: Theme.tintBlue
                    }
                    QuestionField {
                        id: question
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 14 - send.width - 2 * parent.spacing
                        model: page.model
                    }
                    PressableButton {
                        id: send
                        objectName: "sendButton"
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Ask")
                        enabled: page.model.canAsk
                        // A click leaves the focus in the field; Tab still reaches it.
                        focusPolicy: Qt.TabFocus
                        ringRadius: 16
                        implicitWidth: 26
                        implicitHeight: 26
                        background: Rectangle {
                            radius: 13
                            color: page.model.canAsk ? Theme.tintBlue
                                                     : Qt.rgba(Theme.secondary.r, Theme.secondary.g,
                                                               Theme.secondary.b, 0.4 * Theme.secondary.a)
                        }
                        contentItem: SymbolIcon {
                            name: "arrow.up"
                            size: 12
                            color: "white"
                        }
                        onClicked: page.model.ask()
                    }
                }
            }
            PlainLabel {
                objectName: "hint"
                text: qsTr("Return to ask · ↑ for your last question")
                size: 10.5
                color: Theme.tertiary
            }
        }
    }
}
