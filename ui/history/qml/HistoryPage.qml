pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Shell
import Talvo.History

// The page of the section "history": the search, the library's totals and "Clear…" above every
// dictation, grouped by day in cards, newest first. One row is expanded at a time. A dictation focused
// from elsewhere (the overview's history card) is expanded and scrolled to the middle once.
Item {
    id: page
    required property HistoryModel model
    required property ShellModel shell
    property string section
    property string title
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Component.onCompleted: {
        page.model.pageShown()
        if (!page.model.libraryEmpty)
            page.reveal()
    }
    Connections {
        target: page.model
        // The list comes on screen when the first dictation arrives.
        function onTotalsChanged() {
            if (page.model.libraryEmpty)
                list.shown = false
            else if (!list.shown)
                page.reveal()
        }
        // Most rows show other dictations now (a search): back to the top, as a new list would be.
        function onRowsReplaced() {
            if (list.shown)
                list.positionViewAtBeginning()
        }
    }

    function reveal() {
        // The expansion first, then the rows: they are made expanded.
        const row = page.model.revealFocused()
        list.shown = true
        if (row < 0)
            return
        // The row is centred once the list has laid it out, and again while its text settles into its
        // width (the list grows), until the user scrolls or a second has passed.
        list.revealRow = row
        revealSettled.restart()
        Qt.callLater(function() { page.centre(row) })
    }

    function centre(row) {
        // Brings the row in (it may be thousands of rows down), then centres it as laid out now; a row
        // near either end of the list goes only as far as the list reaches.
        list.positionViewAtIndex(row, ListView.Center)
        const item = list.itemAtIndex(row)
        if (item === null)
            return
        const top = list.originY
        const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height)
        list.contentY = Math.max(top, Math.min(bottom, item.y + item.height / 2 - list.height / 2))
    }

    Timer {
        id: revealSettled
        interval: 1000
        onTriggered: list.revealRow = -1
    }

    function openMenu(rowItem, x, y) {
        menu.dictationId = rowItem.dictationId
        menu.hasAudio = rowItem.hasAudio
        menu.playing = rowItem.playing
        menu.rawDiffers = rowItem.rawDiffers
        menu.popup(rowItem, x, y)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "historyHeader"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10
            SearchField {
                id: search
                objectName: "historySearch"
                Layout.preferredWidth: 320
                prompt: qsTr("Search dictations")
                onTextChanged: page.model.query = text
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "historyTotals"
                text: page.model.totals
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * Theme.ptScale
            }
            SystemButton {
                objectName: "clearButton"
                text: qsTr("Clear…")
                enabled: !page.model.libraryEmpty
                opacity: enabled ? 1 : 0.45
                onClicked: confirm.open()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "historyEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                visible: page.model.libraryEmpty
                spacing: 8
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "waveform"
                    size: 34
                    color: Theme.tertiary
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("No dictations yet")
                    textFormat: Text.PlainText
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pointSize: 15 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "emptyDescription"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: page.model.emptyDescription
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pointSize: 12.5 * Theme.ptScale
                }
            }

            ListView {
                id: list
                objectName: "historyList"
                property bool shown: false
                /// The revealed row, kept centred while the list settles; -1 when none.
                property int revealRow: -1
                onContentHeightChanged: {
                    if (revealRow >= 0)
                        page.centre(revealRow)
                }
                onMovementStarted: revealRow = -1
                anchors.fill: parent
                visible: !page.model.libraryEmpty
                model: shown ? page.model : null
                clip: true
                reuseItems: true
                bottomMargin: 16
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: false
                currentIndex: -1
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Dictations")
                ScrollBar.vertical: ScrollBar { objectName: "historyScrollBar" }

                onActiveFocusChanged: {
                    if (activeFocus && currentIndex < 0 && count > 0)
                        currentIndex = indexAt(16, contentY + 1) >= 0 ? indexAt(16, contentY + 1) : 0
                }
                onCurrentIndexChanged: {
                    if (activeFocus && currentIndex >= 0)
                        positionViewAtIndex(currentIndex, ListView.Contain)
                }
                Keys.onReturnPressed: page.model.toggle(currentIndex)
                Keys.onEnterPressed: page.model.toggle(currentIndex)
                Keys.onSpacePressed: page.model.toggle(currentIndex)
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Menu && currentItem) {
                        page.openMenu(currentItem, 60, currentItem.height / 2)
                        event.accepted = true
                    }
                }

                delegate: DictationRow {
                    id: delegateRow
                    x: 16
                    width: ListView.view.width - 32
                    history: page.model
                    focused: ListView.isCurrentItem && ListView.view.activeFocus
                    onMenuRequested: (x, y) => page.openMenu(delegateRow, x, y)
                }
            }
        }
    }

    KitMenu {
        id: menu
        objectName: "rowMenu"
        // The menu acts on its dictation, wherever its row has gone meanwhile (a new dictation moves
        // every row down one); a dictation deleted meanwhile is at row -1, where nothing happens.
        property var dictationId
        function row(): int { return page.model.rowOf(menu.dictationId) }
        property bool hasAudio: false
        property bool playing: false
        property bool rawDiffers: false

        KitMenuItem {
            objectName: "menuPlay"
            text: menu.playing ? qsTr("Pause") : qsTr("Play Audio")
            visible: menu.hasAudio
            height: visible ? implicitHeight : 0
            onTriggered: page.model.togglePlayback(menu.row())
        }
        KitMenuItem {
            objectName: "menuCopy"
            text: qsTr("Copy")
            onTriggered: page.model.copyText(menu.row())
        }
        KitMenuItem {
            objectName: "menuCopyOriginal"
            text: qsTr("Copy Original")
            visible: menu.rawDiffers
            height: visible ? implicitHeight : 0
            onTriggered: page.model.copyOriginal(menu.row())
        }
        KitMenuSeparator {}
        KitMenuItem {
            objectName: "menuDelete"
            text: qsTr("Delete")
            destructive: true
            onTriggered: page.model.remove(menu.row())
        }
    }

    Dialog {
        id: confirm
        objectName: "clearConfirmation"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        modal: true
        focus: true
        padding: 20
        background: Rectangle {
            radius: 12
            color: Theme.cardBackground
            border.width: 1
            border.color: Theme.hairline
        }

        contentItem: ColumnLayout {
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: qsTr("Delete all dictation history?")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pointSize: 13.5 * Theme.ptScale
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("This can't be undone. Your stats reset too.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 12 * Theme.ptScale
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 10
                spacing: 8
                Item { Layout.fillWidth: true }
                SystemButton {
                    objectName: "cancelClear"
                    // Where the focus goes when the dialog opens: the harmless choice.
                    focus: true
                    text: qsTr("Cancel")
                    onClicked: confirm.close()
                }
                SystemButton {
                    objectName: "deleteAll"
                    text: qsTr("Delete All")
                    prominent: true
                    tint: Theme.systemRed
                    onClicked: {
                        confirm.close()
                        page.model.clearAll()
                    }
                }
            }
        }
    }
}
