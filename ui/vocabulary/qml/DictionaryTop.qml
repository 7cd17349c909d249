import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Vocabulary

// The top of the dictionary section: the row that adds a word, and what the dictionary does. Return in
// either field adds, like the button; the focus then goes back to the word.
Column {
    id: top
    required property DictionaryModel model
    spacing: 12

    function add() {
        if (top.model.addWord(word.text, heard.text)) {
            word.clear()
            heard.clear()
        }
        word.forceActiveFocus(Qt.OtherFocusReason)
    }

    RowLayout {
        width: parent.width
        spacing: 8
        WordsField {
            id: word
            objectName: "wordField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            placeholderText: qsTr("Word to get right, e.g. Kubernetes")
            onAccepted: top.add()
        }
        WordsField {
            id: heard
            objectName: "heardField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            placeholderText: qsTr("Sometimes heard as (optional)")
            onAccepted: top.add()
        }
        SystemButton {
            objectName: "addWordButton"
            text: qsTr("Add")
            prominent: true
            implicitHeight: 30
            enabled: top.model.canAdd(word.text)
            opacity: enabled ? 1 : 0.45
            onClicked: top.add()
        }
    }
    PlainLabel {
        width: parent.width
        wrapMode: Text.Wrap
        size: 11.5
        color: Theme.secondary
        text: qsTr("Talvo gives these words to the speech engine as hints, and fixes anything that sounds like them (Katelyn → Caitlyn). Real words are left alone. Add known mishearings, separated by commas, for the stubborn ones.")
    }
}
