import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// Text edited in place, without a frame, growing downwards as it wraps. It shows `value` and reports
// each change the user makes with `edited`; a new `value` from outside replaces the text only when it
// differs, so the echo of the user's own edit never moves the cursor. Setting the text from `value`
// is not reported as an edit. With `singleLine` (a title) it holds one line: Return and Enter type
// nothing, Tab and Shift+Tab move the focus, a tab or line break that comes in anyway (pasted)
// becomes a space, and Escape puts back the text it had when it took the focus.
//
// A wrapped text is laid out whole, at once and again at every keystroke: a long one costs in
// proportion to its length (100,000 characters of prose take a tenth of a second a key), a run without
// a space far more (a megabyte takes minutes). A text longer than `longestEditable`, or with a run
// longer than `longestUnbroken`, is therefore not laid out: only its start shows, as much as a page (a
// few lines of a title) can show, with an ellipsis. A note so long is read-only here, since an edit of
// its start would replace the whole; a title can still be changed, and then becomes what the field
// shows, the user's edit included.
TextArea {
    id: field
    property string value
    property string placeholder
    property real size: 13
    property int weight: Font.Normal
    property bool singleLine: false
    property bool syncing: false
    property int longestEditable: 100000
    property int longestUnbroken: 20000
    /// Only the start of `value` shows.
    readonly property bool cut: isCut(value)
    /// ... and, for a note, is not edited here.
    readonly property bool tooLong: cut && !singleLine
    signal edited(string text)

    readOnly: tooLong

    placeholderText: placeholder
    placeholderTextColor: Theme.tertiary
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    selectByMouse: true
    color: Theme.primary
    font.family: Theme.fontFamily
    font.pointSize: size * Theme.ptScale
    font.weight: weight
    padding: 0
    background: null
    Accessible.name: placeholder !== "" ? placeholder : text

    // As text::tooLongToEdit. Called by sync() itself: a new `value` reaches its change handler before
    // the bindings that read it are evaluated again, so `cut` may still tell of the last one there.
    function isCut(text) {
        return text.length > field.longestEditable || field.hasRunLongerThan(text, field.longestUnbroken)
    }
    function hasRunLongerThan(text, longest) {
        if (text.length <= longest)
            return false
        let run = 0
        for (let i = 0; i < text.length; ++i) {
            const c = text.charCodeAt(i)
            run = c === 0x20 || c === 0x0A || c === 0x09 || c === 0x0D ? 0 : run + 1
            if (run > longest)
                return true
        }
        return false
    }
    // What is shown of a text too long to edit: more than a page of it (a few lines of a title) never
    // shows.
    function shownStart(text) {
        let end = field.singleLine ? 120 : 2000
        const last = text.charCodeAt(end - 1)
        if (last >= 0xD800 && last <= 0xDBFF) // never half of a surrogate pair
            end -= 1
        return text.slice(0, end) + "\u2026"
    }
    function sync() {
        const shown = field.isCut(field.value) ? field.shownStart(field.value) : field.value
        if (field.text === shown)
            return
        field.syncing = true
        field.text = shown
        field.syncing = false
    }
    onValueChanged: sync()
    Component.onCompleted: sync()
    onTextChanged: {
        // What shows of a text too long to edit is never handed back as an edit: it would replace the whole.
        if (field.syncing || field.tooLong)
            return
        const breaks = /[\t\n\v\f\r\u0085\u2028\u2029]+/g
        if (field.singleLine && breaks.test(field.text)) {
            const at = field.cursorPosition
            field.text = field.text.replace(breaks, " ") // reported by the change it makes
            field.cursorPosition = Math.min(at, field.length)
            return
        }
        field.edited(field.text)
    }

    // A title is saved at every keystroke, so Escape undoes by saving what it was; a note is not put
    // back whole on one key.
    property string textAtFocus
    onActiveFocusChanged: if (activeFocus) textAtFocus = text
    Keys.onEscapePressed: (event) => {
        event.accepted = field.singleLine && !field.tooLong && field.text !== field.textAtFocus
        if (event.accepted) {
            field.text = field.textAtFocus
            field.cursorPosition = field.length
        }
    }
    Keys.onReturnPressed: (event) => event.accepted = field.singleLine
    Keys.onEnterPressed: (event) => event.accepted = field.singleLine
    Keys.onTabPressed: (event) => {
        event.accepted = field.singleLine
        if (field.singleLine)
            field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    }
    Keys.onBacktabPressed: (event) => {
        event.accepted = field.singleLine
        if (field.singleLine)
            field.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    }
}
