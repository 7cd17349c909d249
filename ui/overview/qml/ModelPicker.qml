import QtQuick
import QtQuick.Layouts
import Talvo.Overview

// One row per speech model of the catalogue; `compact` hides the detail lines.
ColumnLayout {
    id: picker
    required property ModelPickerModel model
    property bool compact: false
    spacing: 8

    Repeater {
        model: picker.model
        ModelRow {
            Layout.fillWidth: true
            picker: picker.model // qmllint disable unqualified
            compact: picker.compact // qmllint disable unqualified
        }
    }
}
