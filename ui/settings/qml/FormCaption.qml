import QtQuick
import Talvo.Kit

// An explanatory text of a form: secondary by default, orange for a warning, primary for instructions,
// monospaced and selectable for text to copy. Only fixed texts with **bold** parts are read as markup.
TextEdit {
    property string tone: "secondary"
    property bool markdown: false
    property string source
    readOnly: true
    selectByMouse: tone === "mono"
    activeFocusOnPress: false
    activeFocusOnTab: false
    wrapMode: Text.Wrap
    textFormat: markdown ? TextEdit.MarkdownText : TextEdit.PlainText
    text: source
    color: tone === "orange" ? Theme.systemOrange : tone === "primary" || tone === "mono" ? Theme.primary : Theme.secondary
    selectionColor: Theme.tintBlue
    font.family: tone === "mono" ? Theme.monoFamily : Theme.fontFamily
    font.pointSize: (tone === "primary" ? 12.5 : tone === "mono" ? 11.5 : 11) * Theme.ptScale
    Accessible.role: Accessible.StaticText
    Accessible.name: markdown ? source.replace(/\*\*/g, "") : source
}
