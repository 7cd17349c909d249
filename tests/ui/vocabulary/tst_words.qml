import QtQuick
import QtTest
import Talvo.Kit
import Talvo.Shell
import Talvo.Vocabulary

Item {
    id: top
    width: 1026
    height: 800

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: pageComponent
    }
    Component {
        id: pageComponent
        VocabularyPage {
            model: rig.words
            shell: rig.shell
        }
    }

    TestCase {
        name: "Words"
        when: windowShown
        readonly property var page: loader.item

        function initTestCase() {
            top.Window.window.requestActivate()
            tryVerify(function() { return top.Window.active })
        }

        function init() {
            rig.setDictionary([])
            rig.setSnippets([])
            // Shown anew each time, as the window does.
            loader.active = false
            loader.active = true
            mouseMove(top, 1, 1)
        }

        function field(name) { return findChild(page, name) }

        // Every item called `name` under `root` that is on screen, top to bottom, left to right.
        function findAll(root, name) {
            const found = []
            const walk = (item) => {
                if (!item)
                    return
                if (item.objectName === name)
                    found.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(root)
            const at = (item) => item.mapToItem(root, 0, 0)
            return found.filter(item => item.parent !== null)
                        .sort((a, b) => at(a).y - at(b).y || at(a).x - at(b).x)
        }

        function test_returnInEitherFieldAddsAndFocusesTheWord() {
            const word = field("wordField")
            const heard = field("heardField")
            word.forceActiveFocus()
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            verify(!field("addWordButton").enabled)
            keyClick(Qt.Key_Return)
            compare(rig.dictionary(), [])
            verify(word.activeFocus)

            word.text = ""
            heard.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            compare(rig.dictionary(), [])
            compare(heard.text, "a")
            verify(word.activeFocus)

            word.text = "  Acme  "
            heard.forceActiveFocus()
            heard.text = " acmy,  akmee "
            keyClick(Qt.Key_Return)
            compare(rig.dictionary(), ["Acme|acmy,  akmee"])
            compare(word.text, "")
            compare(heard.text, "")
            verify(word.activeFocus)

            word.text = "acme"
            keyClick(Qt.Key_Return)
            compare(rig.dictionary(), ["Acme|acmy,  akmee"])
            compare(word.text, "")
        }

        // The rows make one card: a divider between rows, none under the last.
        function test_noDividerUnderTheLastRow() {
            rig.setDictionary(["Solo|"])
            waitForRendering(page)
            let dividers = findAll(page, "divider")
            compare(dividers.filter(d => d.visible).length, 0)
            rig.setDictionary(["A|a", "B|b", "C|c"])
            waitForRendering(page)
            dividers = findAll(page, "divider")
            compare(dividers.length, 3)
            compare(dividers.filter(d => d.visible).length, 2)
            // The last one removed: the new last row loses its divider.
            const rows = findAll(page, "removeButton")
            mouseMove(rows[2], 5, 5)
            mouseClick(rows[2])
            compare(rig.dictionary(), ["A|a", "B|b"])
            tryVerify(() => findAll(page, "divider").filter(d => d.visible).length === 1)
        }

        // Pencil, then Return in the row's field saves; several rows edit at once; an empty draft clears.
        function test_mishearingsEditInPlace() {
            rig.setDictionary(["Kubernetes|kuber nettis", "Grafana|graph"])
            waitForRendering(page)
            const edits = findAll(page, "editButton")
            mouseClick(edits[0])
            mouseClick(edits[1])
            const drafts = findAll(page, "draftField").filter(d => d.visible)
            compare(drafts.length, 2)
            // The pencil puts the keyboard in its row's field.
            verify(drafts[1].activeFocus)
            compare(drafts[0].text, "kuber nettis")
            drafts[0].forceActiveFocus()
            drafts[0].selectAll()
            keyClick(Qt.Key_Delete)
            keyClick(Qt.Key_Return)
            compare(rig.dictionary(), ["Kubernetes|", "Grafana|graph"])
            tryVerify(() => findAll(page, "draftField").filter(d => d.visible).length === 1)
        }

        // The buttons of a row or card show for the keyboard too, and take no room when they appear.
        function test_buttonsShowOnKeyboardFocus() {
            rig.setSnippets(["sig|Best,\nAda"])
            page.model.section = 1
            waitForRendering(page)
            const edit = findChild(page, "editButton")
            compare(edit.parent.opacity, 0)
            const card = edit.parent.parent.parent.parent
            const size = Qt.size(card.width, card.height)
            edit.forceActiveFocus(Qt.TabFocusReason)
            compare(edit.parent.opacity, 1)
            compare(Qt.size(card.width, card.height), size)
        }

        function test_editSheetKeys() {
            rig.setSnippets(["my link|https://example.com/a", "sig|Best,\nAda"])
            page.model.section = 1
            waitForRendering(page)
            const sheet = findChild(page, "snippetEditor")
            const edit = (i) => findAll(page, "editButton")[i]
            mouseMove(edit(1), 5, 5)
            mouseClick(edit(1))
            tryCompare(sheet, "opened", true)
            const trigger = findChild(sheet.contentItem, "editorTrigger")
            const text = findChild(sheet.contentItem, "editorText")
            const save = findChild(sheet.contentItem, "saveButton")
            compare(trigger.text, "sig")
            compare(text.text, "Best,\nAda")
            // The sheet holds its whole form.
            const bottom = save.mapToItem(sheet.contentItem, 0, save.height).y
            verify(bottom > 200 && bottom <= sheet.contentItem.height + 0.5, bottom)

            // Escape leaves the snippet as it was.
            trigger.text = "changed"
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            compare(rig.snippets(), ["my link|https://example.com/a", "sig|Best,\nAda"])

            // A blank phrase cannot be saved, by the button or by Return.
            mouseClick(edit(1))
            tryCompare(sheet, "opened", true)
            compare(trigger.text, "sig")
            trigger.forceActiveFocus()
            trigger.text = "   "
            verify(!save.enabled)
            keyClick(Qt.Key_Return)
            verify(sheet.visible)
            compare(rig.snippets()[1], "sig|Best,\nAda")

            // Return in the phrase field saves, trimmed, in place.
            trigger.text = " sign off "
            keyClick(Qt.Key_Return)
            tryCompare(sheet, "visible", false)
            compare(rig.snippets(), ["my link|https://example.com/a", "sign off|Best,\nAda"])

            // Cancel, too, changes nothing.
            mouseMove(edit(0), 5, 5)
            mouseClick(edit(0))
            tryCompare(sheet, "opened", true)
            text.text = "other"
            mouseClick(findChild(sheet.contentItem, "cancelButton"))
            tryCompare(sheet, "visible", false)
            compare(rig.snippets()[0], "my link|https://example.com/a")
        }

        function test_addSnippetCard() {
            page.model.section = 1
            waitForRendering(page)
            const add = findChild(page, "addSnippetButton")
            const trigger = findChild(page, "triggerField")
            const text = findChild(page, "expansionField")
            compare(findChild(page, "emptyCard").visible, true)
            compare(findChild(findChild(page, "emptyCard"), "emptyTitle").text, "No snippets yet")
            trigger.text = "  sign off "
            verify(!add.enabled)
            // Return in the text makes a new line; it adds nothing.
            text.forceActiveFocus()
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Return)
            compare(rig.snippets(), [])
            verify(add.enabled)
            mouseClick(add)
            compare(rig.snippets(), ["sign off|b\n"])
            compare(trigger.text, "")
            compare(text.text, "")
            tryCompare(findChild(page, "emptyCard"), "visible", false)
        }

        // Tab reaches the switch; Left and Right move between the sections; the sample survives.
        function test_sectionSwitchByKeyboard() {
            const input = findChild(page, "tryItInput")
            input.forceActiveFocus()
            keyClick(Qt.Key_U)
            keyClick(Qt.Key_M)
            compare(page.model.tryIt.input, "um")
            const sw = findChild(page, "sectionSwitch")
            sw.forceActiveFocus(Qt.TabFocusReason)
            compare(page.model.section, 0)
            keyClick(Qt.Key_Right)
            compare(page.model.section, 1)
            verify(findChild(page, "addSnippetButton") !== null)
            keyClick(Qt.Key_Right)
            compare(page.model.section, 2)
            verify(findChild(page, "commandsHeading").text.startsWith("In English"))
            keyClick(Qt.Key_Right)
            compare(page.model.section, 2)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            compare(page.model.section, 0)
            mouseClick(findChild(sw, "segment2"))
            compare(page.model.section, 2)
            compare(input.text, "um")
            compare(page.model.tryIt.input, "um")
        }

        // Each keystroke shows its result; blank input and a sample that cleans to nothing show the
        // placeholder.
        function test_tryItResultAndPlaceholder() {
            const input = findChild(page, "tryItInput")
            const result = findChild(page, "tryItResult")
            compare(result.text, "What Talvo types appears here")
            input.forceActiveFocus()
            keyClick(Qt.Key_H)
            keyClick(Qt.Key_I)
            compare(result.text, page.model.tryIt.output)
            verify(result.text !== "What Talvo types appears here")
            // Markup in the sample shows as typed.
            input.text = "a <b>bold</b> claim"
            verify(page.model.tryIt.output.indexOf("<b>bold</b>") >= 0, page.model.tryIt.output)
            compare(result.length, page.model.tryIt.output.length)
            input.text = "   \n"
            compare(result.text, "What Talvo types appears here")
            compare(result.color, Theme.tertiary)
        }

        // A snippet of a megabyte: its card shows the start of its text, and its phrase typed as a sample
        // shows the start of the result, which the model keeps whole. The section opens, and the sample
        // takes each key, in the time of an ordinary one.
        function test_hugeSnippetCostsWhatIsShown() {
            const huge = "w".repeat(1 << 20)
            rig.setSnippets(["sig|" + huge])
            let started = Date.now()
            page.model.section = 1
            waitForRendering(page)
            let took = Date.now() - started
            verify(took < rig.scaledMs(3000), took)
            const shown = findChild(page, "expansion").text
            verify(shown.length <= 2001 && shown.endsWith("\u2026"), shown.length)
            compare(huge.slice(0, shown.length - 1), shown.slice(0, -1))

            // The sheet shows the text's start, read-only; a new phrase is saved with the whole text.
            const sheet = findChild(page, "snippetEditor")
            const edit = findAll(page, "editButton")[0]
            mouseMove(edit, 5, 5)
            started = Date.now()
            mouseClick(edit)
            tryCompare(sheet, "opened", true)
            waitForRendering(sheet.contentItem)
            took = Date.now() - started
            verify(took < rig.scaledMs(3000), took)
            const editorText = findChild(sheet.contentItem, "editorText")
            verify(editorText.readOnly)
            compare(editorText.text, shown)
            const trigger = findChild(sheet.contentItem, "editorTrigger")
            trigger.text = "sign"
            trigger.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(sheet, "visible", false)
            verify(rig.snippets()[0] === "sign|" + huge)
            // An ordinary snippet is edited in the same sheet as before.
            rig.setSnippets(["sig|" + huge, "brb|be right back"])
            mouseMove(findAll(page, "editButton")[1], 5, 5)
            mouseClick(findAll(page, "editButton")[1])
            tryCompare(sheet, "opened", true)
            verify(!editorText.readOnly)
            editorText.text = "back soon"
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            mouseClick(findAll(page, "editButton")[1])
            tryCompare(sheet, "opened", true)
            compare(editorText.text, "be right back")
            editorText.text = "back soon"
            mouseClick(findChild(sheet.contentItem, "saveButton"))
            tryCompare(sheet, "visible", false)
            compare(rig.snippets(), ["sig|" + huge, "brb|back soon"])

            page.model.section = 0
            waitForRendering(page)
            const input = findChild(page, "tryItInput")
            const result = findChild(page, "tryItResult")
            input.forceActiveFocus()
            for (const key of [Qt.Key_S, Qt.Key_I, Qt.Key_G]) {
                started = Date.now()
                keyClick(key)
                waitForRendering(result)
                took = Date.now() - started
                verify(took < rig.scaledMs(1000), took)
            }
            verify(page.model.tryIt.output.length >= huge.length, page.model.tryIt.output.length)
            verify(result.text.length <= 2001 && result.text.endsWith("\u2026"), result.text.length)
            compare(result.text.slice(0, -1), page.model.tryIt.output.slice(0, result.text.length - 1))
        }

        // A control that takes the keyboard focus is scrolled into view with its ring.
        function test_focusScrollsIntoView() {
            const rows = []
            for (let i = 0; i < 80; ++i)
                rows.push("Word " + i + "|")
            rig.setDictionary(rows)
            const list = findChild(page, "wordsList")
            list.positionViewAtEnd()
            waitForRendering(page)
            const word = field("wordField")
            verify(word.mapToItem(list, 0, 0).y < 0)
            word.forceActiveFocus(Qt.BacktabFocusReason)
            const at = word.mapToItem(list, 0, 0).y
            verify(at >= 3 && at + word.height + 3 <= list.height, at)
        }

        // The sample box grows to four lines, then scrolls.
        function test_tryItInputGrowsToFourLines() {
            const input = findChild(page, "tryItInput")
            const box = input.parent.parent.parent
            input.text = "one"
            const one = box.height
            input.text = "one\ntwo\nthree\nfour"
            const four = box.height
            verify(four > one * 2, four + " vs " + one)
            input.text = "one\ntwo\nthree\nfour\nfive\nsix\nseven"
            compare(box.height, four)
        }
    }
}
