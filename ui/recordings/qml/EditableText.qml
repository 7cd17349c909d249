import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// Text edited in place, without a frame, growing downwards as it wraps. It shows `value` and reports
// each change the user makes with `edited`; a new `value` from outside replaces the text only when it
// differs, so the echo of the user's own edit never moves the cursor. Setting the text from `value`
// is not reported as an edit. With `singleLine`, Return and Enter type nothing.
TextArea {
    id: field
    property string value
    property string placeholder
    property real size: 13
    property int weight: Font.Normal
    property bool singleLine: false
    property bool syncing: false
    signal edited(string text)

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

    function sync() {
        if (field.text === field.value)
            return
        field.syncing = true
        field.text = field.value
        field.syncing = false
    }
    onValueChanged: sync()
    Component.onCompleted: sync()
    onTextChanged: if (!field.syncing) field.edited(field.text)

    Keys.onReturnPressed: (event) => event.accepted = field.singleLine
    Keys.onEnterPressed: (event) => event.accepted = field.singleLine
}
