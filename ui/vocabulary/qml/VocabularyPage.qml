import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit
import Talvo.Shell
import Talvo.Vocabulary

// The page of the section "vocabulary" ("Words"): the header with the section switch, the Try-it card,
// and the dictionary, the snippets or the spoken commands. The whole page is one list, so a dictionary
// or a grid of snippets of thousands builds only the rows that are seen. Showing the page tidies away
// blank entries and opens it on the dictionary.
Item {
    id: page
    required property VocabularyModel model
    required property ShellModel shell
    property string section
    property string title
    readonly property real columnWidth: Math.min(860, width - 40)
    readonly property real columnX: Math.round((width - columnWidth) / 2)
    readonly property int shown: page.model.section
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Component.onCompleted: page.model.pageShown()

    /// Scrolls the list so that `item` (inside it) shows whole, with its focus ring.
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

    // The rows, the header and the footer read the page through its id. Binding their components to
    // this file would let the linter follow that, but a bound component cannot be a list's header or
    // footer or be loaded by a Loader in this Qt.
    // qmllint disable unqualified
    Component {
        id: dictionaryRow
        DictionaryRow {
            x: page.columnX
            width: page.columnWidth
            dictionary: page.model.dictionary
        }
    }
    Component {
        id: snippetRow
        Row {
            id: gridRow
            required property var cards
            x: page.columnX
            width: page.columnWidth
            spacing: 12
            readonly property real cellHeight: {
                let h = 96
                for (let i = 0; i < repeater.count; ++i)
                    h = Math.max(h, repeater.itemAt(i) ? repeater.itemAt(i).implicitHeight : 0)
                return h
            }
            Repeater {
                id: repeater
                model: gridRow.cards
                SnippetCard {
                    required property var modelData
                    width: (gridRow.width - gridRow.spacing) / 2
                    height: gridRow.cellHeight
                    snippetId: modelData.snippetId
                    quotedTrigger: modelData.quotedTrigger
                    text: modelData.text
                    onEditRequested: (id) => editor.edit(id)
                    onRemoveRequested: (id) => page.model.snippets.removeSnippet(id)
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "wordsList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 400
        ScrollBar.vertical: ScrollBar {}
        // Set in this order on each switch, so no delegate is ever made for the other section's model.
        function showSection() {
            model = null
            delegate = page.shown === 0 ? dictionaryRow : snippetRow
            model = page.shown === 0 ? page.model.dictionary : page.shown === 1 ? page.model.snippets : null
        }
        Component.onCompleted: showSection()
        Connections {
            target: page
            function onShownChanged() { list.showSection() }
        }
        spacing: page.shown === 1 ? 12 : 0

        header: Column {
            width: list.width
            // 20 above, 16 between the page's parts; the section's own parts are 12 apart.
            topPadding: 20
            bottomPadding: page.shown === 2 ? 0 : 12
            spacing: 16

            Row {
                objectName: "pageHeader"
                x: page.columnX
                width: page.columnWidth
                spacing: 12
                IconBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "character.book.closed.fill"
                    color: Theme.tintCoral
                    size: 34
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 46 - 12 - sectionSwitch.width
                    spacing: 2
                    PlainLabel {
                        text: qsTr("Words")
                        size: 22
                        weight: Font.Bold
                        Accessible.role: Accessible.Heading
                    }
                    PlainLabel {
                        objectName: "pageSubtitle"
                        width: parent.width
                        text: qsTr("Teach Talvo your names and jargon, and save text you type often.")
                        size: 12.5
                        color: Theme.secondary
                        // Onto more lines where the switch leaves it little room (a small window).
                        wrapMode: Text.Wrap
                        elide: Text.ElideNone
                    }
                }
                SectionSwitch {
                    id: sectionSwitch
                    objectName: "sectionSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    titles: page.model.sections
                    current: page.shown
                    onPicked: (index) => page.model.section = index
                }
            }
            TryItCard {
                objectName: "tryIt"
                x: page.columnX
                width: page.columnWidth
                model: page.model.tryIt
            }
            Loader {
                objectName: "sectionTop"
                x: page.columnX
                width: page.columnWidth
                sourceComponent: page.shown === 0 ? dictionaryTop : page.shown === 1 ? snippetsTop : commands
                Component {
                    id: dictionaryTop
                    DictionaryTop { model: page.model.dictionary }
                }
                Component {
                    id: snippetsTop
                    SnippetsTop { model: page.model.snippets }
                }
                Component {
                    id: commands
                    CommandsSection { model: page.model.commands }
                }
            }
        }
        footer: Column {
            width: list.width
            bottomPadding: 20
            EmptyCard {
                objectName: "emptyCard"
                x: page.columnX
                width: page.columnWidth
                visible: page.shown === 0 ? page.model.dictionary.count === 0
                                          : page.shown === 1 && page.model.snippets.count === 0
                icon: page.shown === 0 ? "character.book.closed" : "text.badge.plus"
                title: page.shown === 0 ? qsTr("No words yet") : qsTr("No snippets yet")
                message: page.shown === 0 ? qsTr("Add names, product names, acronyms and jargon you use.")
                                          : qsTr("Save text you type often, then just say its phrase.")
            }
        }
    }
    // qmllint enable unqualified

    SnippetEditor {
        id: editor
        objectName: "snippetEditor"
        model: page.model.snippets
    }
}
