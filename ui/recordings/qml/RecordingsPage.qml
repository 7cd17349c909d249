import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Shell
import Talvo.Recordings

// The page of the sections "meetings", "notes" and "files": the list column (search, the new-recording
// button or the live banner, the files page's link field, the recordings by day or the kind's empty
// state), the detail card and the inspector's column. Files dropped anywhere on it are imported. Every
// deletion of a recording is confirmed here.
Item {
    id: page
    required property RecordingsPageModel model
    required property ShellModel shell
    property string section
    property string title
    readonly property color tint: Theme[page.model.tint]
    property bool dropTargeted: false
    Accessible.role: Accessible.Pane
    Accessible.name: title

    // How the width is shared at the desktop's text size: the recording's page keeps room for its title's
    // words first, the inspector its least width next, the list its own after that; then the inspector
    // goes over the page, at the card's right edge, with a button of its own that hides it. At the usual
    // text size and the window's least width this is the designed 268 / 280.
    readonly property real textScale: Theme.textScale
    readonly property real pageLeast: 258 * textScale
    readonly property real listLeast: 240
    readonly property real listWanted: 268 + 134 * (textScale - 1)
    readonly property real inspectorLeast: 240
    readonly property real inspectorWanted: 280 + 140 * (textScale - 1)
    readonly property real room: width - 20   // the list column's margins
    readonly property bool inspectorAsked: page.model.showInspector && page.model.selectionReady
    readonly property bool inspectorFits: room - listLeast - pageLeast >= inspectorLeast
    readonly property real inspectorWidth: !(inspectorAsked && inspectorFits) ? 8
                                           : Math.max(inspectorLeast, Math.min(inspectorWanted, room - listWanted - pageLeast))
    readonly property real listWidth: Math.max(listLeast, Math.min(listWanted, room - inspectorWidth - pageLeast))

    // Where the details cannot stand beside the page they would cover it: the page shows first (when the
    // page comes, and when the window narrows), and the details when asked for.
    property bool widthSeen: false
    function pageFirst() {
        if (widthSeen || width <= 0)
            return
        widthSeen = true
        if (!inspectorFits)
            page.model.showInspector = false
    }
    onWidthChanged: if (appeared) pageFirst()
    onInspectorFitsChanged: if (!inspectorFits && widthSeen) page.model.showInspector = false
    property bool appeared: false

    Component.onCompleted: {
        page.model.appear() // the details on, as on every new page
        appeared = true
        pageFirst()
    }
    Component.onDestruction: page.model.disappear()

    DropArea {
        objectName: "pageDrop"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: page.dropTargeted = true
        onExited: page.dropTargeted = false
        onDropped: (drop) => {
            page.dropTargeted = false
            if (page.model.handleDrop(drop.urls))
                drop.accept(Qt.CopyAction)
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            id: column
            objectName: "listColumn"
            Layout.preferredWidth: page.listWidth
            Layout.maximumWidth: page.listWidth
            Layout.fillHeight: list.count > 0
            Layout.alignment: Qt.AlignVCenter
            Layout.topMargin: 10
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            spacing: 8

            SearchField {
                id: search
                objectName: "searchField"
                Layout.fillWidth: true
                prompt: page.model.searchPrompt
                text: page.model.query
                onTextChanged: page.model.query = text
            }
            NewRecordingButton {
                objectName: "newButton"
                Layout.fillWidth: true
                visible: !page.model.live
                enabled: page.model.newEnabled
                text: page.model.newTitle
                symbol: page.model.newSymbol
                tint: page.tint
                onClicked: page.model.newRecording()
            }
            LiveBanner {
                objectName: "liveBanner"
                Layout.fillWidth: true
                visible: page.model.live
                elapsed: page.model.elapsedText
                levels: page.model.levels
                onStopRequested: page.model.stop()
            }
            LinkField {
                id: linkBox
                objectName: "linkBox"
                Layout.fillWidth: true
                visible: page.model.hasLinkField
                canSubmit: page.model.canSubmitLink(text)
                onSubmitted: (typed) => {
                    if (page.model.submitLink(typed))
                        linkBox.text = ""
                }
            }
            ListView {
                id: list
                objectName: "recordingsList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: count > 0
                model: page.model.list
                spacing: 2
                clip: true
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: false
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                bottomMargin: 10
                currentIndex: page.model.list.rowOf(page.model.selectedId)
                highlightFollowsCurrentItem: false
                Accessible.role: Accessible.List
                Accessible.name: page.title
                ScrollBar.vertical: ScrollBar {}

                // The selection is the window's; the view only keeps it in sight.
                onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)

                Keys.onUpPressed: page.model.moveSelection(-1)
                Keys.onDownPressed: page.model.moveSelection(1)
                Keys.onDeletePressed: page.model.requestDeleteSelected()
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Menu && list.currentItem) {
                        list.currentItem.openMenu(list.currentItem.width / 2, list.currentItem.height / 2)
                        event.accepted = true
                    }
                }

                section.property: "day"
                section.delegate: Text {
                    required property string section
                    width: ListView.view ? ListView.view.width : 0
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 10
                    bottomPadding: 2
                    text: section.substring(section.indexOf("\u001f") + 1)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pointSize: 11.5 * Theme.ptScale
                    font.weight: Font.Medium
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                delegate: ListRow {
                    id: delegateRow
                    // The row's own properties are set from the roles, not redeclared: a redeclared property
                    // would hide the one the row's compiled bindings read.
                    required property var model
                    readonly property string recordingId: model.recordingId
                    title: model.title
                    meta: model.meta
                    preview: model.preview
                    badge: model.badge
                    badgeText: model.badgeText
                    recording: model.recording
                    width: ListView.view ? ListView.view.width : 0
                    selected: recordingId === page.model.selectedId // qmllint disable unqualified
                    focused: selected && list.activeFocus // qmllint disable unqualified
                    onDeleteRequested: page.model.requestDelete(recordingId) // qmllint disable unqualified

                    function openMenu(x, y) {
                        menu.popup(delegateRow, x, y)
                    }

                    TapHandler {
                        acceptedButtons: Qt.LeftButton
                        onTapped: {
                            page.model.select(delegateRow.recordingId) // qmllint disable unqualified
                            list.forceActiveFocus()
                        }
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: (point) => {
                            page.model.select(delegateRow.recordingId) // qmllint disable unqualified
                            delegateRow.openMenu(point.position.x, point.position.y)
                        }
                    }
                    KitMenu {
                        id: menu
                        KitMenuItem {
                            text: qsTr("Delete\u2026")
                            destructive: true
                            onTriggered: page.model.requestDelete(delegateRow.recordingId) // qmllint disable unqualified
                        }
                    }
                }
            }
            EmptyState {
                objectName: "emptyState"
                Layout.fillWidth: true
                visible: list.count === 0
                symbol: page.model.emptySymbol
                tint: page.tint
                title: page.model.emptyTitle
                description: page.model.emptyDescription
            }
        }

        Item {
            objectName: "detailCard"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8

            Shadow {
                anchors.fill: parent
                corner: 14
                blur: 6
                offsetY: 1
                color: Qt.rgba(0, 0, 0, 0.06)
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: Theme.cardBackground
            }
            // The card's middle, square and so opaque: the software renderer then skips the shadow and
            // the window beneath it, which it would paint in full on every change of the recording.
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 14
                anchors.bottomMargin: 14
                color: Theme.cardBackground
            }
            // The page of the selected recording, inside the card's padding.
            Item {
                id: recordingDetail
                objectName: "recordingDetail"
                anchors.fill: parent
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                visible: page.model.selectedId !== ""
                RecordingPaper {
                    objectName: "recordingPaper"
                    anchors.fill: parent
                    paper: page.model.paper
                    showInspector: page.model.showInspector
                    onInspectorToggled: page.model.showInspector = !page.model.showInspector
                }
            }
            // The inspector over the page, where there is no room beside it; in place of the page where
            // what it left of the page would be too narrow to read.
            Item {
                id: inspectorOverlay
                objectName: "inspectorOverlay"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                width: parent.width - page.inspectorWanted < page.pageLeast ? parent.width : page.inspectorWanted
                visible: page.inspectorAsked && !page.inspectorFits && inspectorSlot.inspected !== ""
                Shadow {
                    anchors.fill: parent
                    corner: 14
                    blur: 10
                    offsetX: -2
                    color: Qt.rgba(0, 0, 0, 0.16)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: Theme.cardBackground
                    border.width: 1
                    border.color: Theme.hairline
                }
                // Nothing of the pointer reaches the page under the panel: no click, hover or wheel.
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.AllButtons
                    onWheel: (wheel) => wheel.accepted = true
                }
                PressableButton {
                    id: hideOverlay
                    objectName: "hideInspector"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 10
                    implicitWidth: 22
                    implicitHeight: 22
                    text: qsTr("Hide details")
                    ToolTip.visible: hovered
                    ToolTip.text: text
                    ToolTip.delay: 500
                    contentItem: SymbolIcon {
                        name: "sidebar.right"
                        size: 13
                        color: Theme.tintBlue
                    }
                    onClicked: page.model.showInspector = false
                }
                Item {
                    id: overlayBody
                    anchors.fill: parent
                    anchors.topMargin: hideOverlay.height + 10
                    anchors.bottomMargin: 8
                }
            }
            EmptyDetail {
                objectName: "emptyDetail"
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 360)
                visible: page.model.selectedId === ""
                symbol: page.model.emptySymbol
                tint: page.tint
                title: page.model.emptyDetailTitle
                description: list.count === 0 ? page.model.emptyDescription : ""
            }
        }

        // The inspector of a ready recording comes here; any other recording leaves a narrow gap, and so
        // does a window too narrow for it at the text size, where it goes over the page instead.
        Item {
            id: inspectorSlot
            objectName: "inspectorSlot"
            Layout.fillHeight: true
            Layout.preferredWidth: page.inspectorWidth
            // Changed only when another recording is to be inspected, so a change of the library keeps
            // the inspector (and a write-up it runs) while a new selection makes a fresh one.
            property string inspected: ""
            function follow() {
                const id = page.model.inspector && page.model.showInspector && page.model.selectionReady
                           ? page.model.selectedId : ""
                if (id !== inspected)
                    inspected = id
            }
            Component.onCompleted: follow()
            Connections {
                target: page.model
                function onSelectionChanged() { inspectorSlot.follow() }
                function onShowInspectorChanged() { inspectorSlot.follow() }
            }
            Repeater {
                model: inspectorSlot.inspected === "" ? [] : [inspectorSlot.inspected]
                delegate: Item {
                    id: holder
                    required property string modelData
                    // One inspector, beside the page or over it as the width allows: moving between the two
                    // keeps it as it was (its scroll, a write-up it runs).
                    RecordingInspector {
                        objectName: "inspector"
                        parent: page.inspectorFits ? inspectorSlot : overlayBody // qmllint disable unqualified
                        width: parent.width
                        height: parent.height
                        context: page.model.inspector // qmllint disable unqualified
                        recordingId: holder.modelData
                    }
                }
            }
        }
    }

    DropOverlay {
        anchors.fill: parent
        anchors.margins: 12
        visible: page.dropTargeted
    }

    DeleteDialog {
        objectName: "deleteDialog"
        asking: page.model.asking
        question: page.model.deleteTitle
        message: page.model.deleteMessage
        onConfirmed: page.model.confirmDelete()
        onCancelled: page.model.cancelDelete()
    }
}
