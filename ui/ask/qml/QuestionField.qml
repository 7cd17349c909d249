import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit
import Talvo.Ask

// The question field: plain text that grows from one to four lines, then scrolls. Return asks,
// Shift+Return breaks the line, Up in an entirely empty field brings back the last question, and Tab
// moves the focus on.
ScrollView {
    id: root
    required property AskModel model
    property alias field: area
    readonly property real lineHeight: fontInfo.height
    implicitHeight: Math.min(area.implicitHeight, 4 * lineHeight + area.topPadding + area.bottomPadding)
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    FontMetrics {
        id: fontInfo
        font: area.font
    }

    TextArea {
        id: area
        objectName: "questionField"
        text: root.model.question
        onTextChanged: root.model.question = text
        placeholderText: qsTr("Ask anything about your meetings, notes and dictations")
        placeholderTextColor: Theme.tertiary
        color: Theme.primary
        selectionColor: Theme.tintBlue
        selectedTextColor: "white"
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        font.family: Theme.fontFamily
        font.pointSize: 14 * Theme.ptScale
        padding: 0
        topPadding: 3
        bottomPadding: 3
        background: null
        Accessible.name: placeholderText

        Keys.onPressed: (event) => {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            if (event.modifiers & Qt.ShiftModifier) {
                area.remove(area.selectionStart, area.selectionEnd)
                area.insert(area.cursorPosition, "\n")
            } else {
                root.model.ask()
            }
        }
        // Tab moves on, as in every other field, rather than typing a tab.
        Keys.onTabPressed: area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        Keys.onBacktabPressed: area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        Keys.onUpPressed: (event) => {
            event.accepted = root.model.recallLastQuestion()
            if (event.accepted)
                area.cursorPosition = area.length
        }
    }
}
