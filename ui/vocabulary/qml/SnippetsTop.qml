import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Vocabulary

// The card that adds a snippet: the phrase, the text it stands for (several lines may be typed; Return
// makes a new line, never adds) and "Add Snippet", which is there only once neither is blank.
Item {
    id: top
    required property SnippetsModel model
    implicitHeight: column.implicitHeight + 28
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("New snippet")

    CardFrame { anchors.fill: parent }
    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8

        RowLayout {
            width: parent.width
            spacing: 8
            SymbolIcon {
                name: "mic.fill"
                size: 13
                color: Theme.tintCoral
            }
            TextField {
                id: trigger
                objectName: "triggerField"
                Layout.fillWidth: true
                padding: 0
                background: null
                color: Theme.primary
                placeholderText: qsTr("When I say… e.g. my calendar link")
                placeholderTextColor: Theme.tertiary
                selectByMouse: true
                font.family: Theme.fontFamily
                font.pointSize: 14 * Theme.ptScale
                font.weight: Font.DemiBold
                Accessible.name: placeholderText
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.hairline
        }
        FontMetrics {
            id: metrics
            font: expansion.font
        }
        ScrollView {
            width: parent.width
            // Two lines at least, eight at most, as the text lays its lines out; then it scrolls.
            readonly property real line: expansion.lineCount > 0 ? expansion.contentHeight / expansion.lineCount
                                                                 : metrics.height
            height: Math.min(Math.max(expansion.implicitHeight, line * 2), line * 8)
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            TextArea {
                id: expansion
                objectName: "expansionField"
                padding: 0
                background: null
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                color: Theme.primary
                placeholderText: qsTr("Type this… (links, addresses, sign-offs, prompts; can be several lines)")
                placeholderTextColor: Theme.tertiary
                selectByMouse: true
                font.family: Theme.fontFamily
                font.pointSize: 13.5 * Theme.ptScale
                Accessible.name: placeholderText
                Keys.onTabPressed: (event) => nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: (event) => nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            }
        }
        RowLayout {
            width: parent.width
            spacing: 8
            PlainLabel {
                Layout.fillWidth: true
                text: qsTr("Say the phrase on its own or inside a sentence.")
                size: 11.5
                color: Theme.secondary
            }
            SystemButton {
                objectName: "addSnippetButton"
                text: qsTr("Add Snippet")
                prominent: true
                enabled: top.model.canAdd(trigger.text, expansion.text)
                opacity: enabled ? 1 : 0.45
                onClicked: {
                    if (top.model.addSnippet(trigger.text, expansion.text)) {
                        trigger.clear()
                        expansion.clear()
                    }
                }
            }
        }
    }
}
