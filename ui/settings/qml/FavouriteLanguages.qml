import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Settings

// The filter over the dictation languages, a note on why the list is short (or that the filter found
// nothing), and one toggle per language that passes it, with the "commands" badge where spoken commands
// work.
ColumnLayout {
    id: list
    required property LanguageSettings languages
    spacing: 2

    SearchField {
        objectName: "languageFilter"
        Layout.fillWidth: true
        Layout.topMargin: 2
        Layout.bottomMargin: 4
        prompt: qsTr("Filter")
        text: list.languages.filter
        onTextChanged: list.languages.filter = text
    }
    FormCaption {
        objectName: "languageNote"
        Layout.fillWidth: true
        Layout.bottomMargin: 4
        visible: list.languages.listNote !== ""
        source: list.languages.listNote
    }
    Repeater {
        model: list.languages.favourites
        Item {
            id: language
            required property int index
            required property string name
            required property bool commands
            required property bool on
            Layout.fillWidth: true
            implicitHeight: toggle.implicitHeight
            FormToggle {
                id: toggle
                width: parent.width
                text: language.name
                on: language.on
                badge: language.commands ? qsTr("commands") : ""
                onSwitched: (value) => list.languages.favourites.setOn(language.index, value)
            }
        }
    }
}
