import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit
import Talvo.Vocabulary

// A sample typed as the speech engine might hear it, and beside it what dictation would type for it.
// The sample box grows to four lines, then scrolls; the result box grows with its text.
Item {
    id: card
    required property TryItModel model
    implicitHeight: column.implicitHeight + 28
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Try it")

    CardFrame { anchors.fill: parent }

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10

        Row {
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "wand.and.stars"
                size: 13
                color: Theme.tintBlue
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Try it")
                size: 13
                weight: Font.DemiBold
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Type what you'd say, as the speech engine might hear it.")
                size: 11.5
                color: Theme.secondary
            }
        }

        Item {
            id: sample
            readonly property real boxWidth: (width - arrow.width - 24) / 2
            width: parent.width
            height: Math.max(inputBox.height, resultBox.height)

            Rectangle {
                id: inputBox
                width: sample.boxWidth
                height: scroll.height + 20
                radius: 10
                color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05)
                FocusRing {
                    shown: input.activeFocus
                    radius: 12
                }
                FontMetrics {
                    id: metrics
                    font: input.font
                }
                // The field's own placeholder is cut at the box's edge: this one wraps, as the text does.
                Text {
                    id: hint
                    objectName: "tryItPlaceholder"
                    x: 10
                    y: 10
                    width: parent.width - 20
                    visible: input.length === 0 && input.preeditText === ""
                    text: qsTr("e.g. hi marvet comma here's my calendar link")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.tertiary
                    font: input.font
                    Accessible.ignored: true
                }
                ScrollView {
                    id: scroll
                    x: 10
                    y: 10
                    width: parent.width - 20
                    // One line at least, four at most; then it scrolls.
                    // Lines as the text lays them out (the font's spacing rounds differently).
                    readonly property real line: input.lineCount > 0 ? input.contentHeight / input.lineCount
                                                                      : metrics.height
                    height: Math.min(Math.max(input.implicitHeight, line, hint.visible ? hint.implicitHeight : 0),
                                     line * 4)
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                    TextArea {
                        id: input
                        objectName: "tryItInput"
                        padding: 0
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        selectByMouse: true
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pointSize: 13.5 * Theme.ptScale
                        background: null
                        text: card.model.input
                        onTextChanged: if (text !== card.model.input) card.model.input = text
                        Accessible.name: qsTr("Try it")
                        Accessible.description: hint.text
                        // Tab leaves the box, as in every other field of the page.
                        Keys.onTabPressed: (event) => {
                            nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        }
                        Keys.onBacktabPressed: (event) => {
                            nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        }
                    }
                }
            }
            SymbolIcon {
                id: arrow
                x: inputBox.width + 12
                y: 12
                name: "arrow.right"
                size: 13
                color: Theme.tertiary
            }
            Rectangle {
                id: resultBox
                x: arrow.x + arrow.width + 12
                width: sample.boxWidth
                height: result.implicitHeight + 20
                radius: 10
                color: Qt.rgba(Theme.tintBlue.r, Theme.tintBlue.g, Theme.tintBlue.b, 0.08)
                TextEdit {
                    id: result
                    objectName: "tryItResult"
                    readonly property bool placeholder: card.model.output === ""
                    x: 10
                    y: 10
                    width: parent.width - 20
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: placeholder ? qsTr("What Talvo types appears here") : card.model.shownOutput
                    color: placeholder ? Theme.tertiary : Theme.primary
                    selectionColor: Theme.tintBlue
                    font.family: Theme.fontFamily
                    font.pointSize: 13.5 * Theme.ptScale
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
