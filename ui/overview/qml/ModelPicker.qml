import QtQuick
import QtQuick.Layouts
import Talvo.Overview

// One row per speech model of the catalogue; `compact` hides the detail lines.
ColumnLayout {
    id: pickerView
    required property ModelPickerModel model
    property bool compact: false
    spacing: 8

    Repeater {
        model: pickerView.model
        ModelRow {
            Layout.fillWidth: true
            // Named apart from the row's own `picker`, which an unqualified name would find first.
            picker: pickerView.model // qmllint disable unqualified
            compact: pickerView.compact // qmllint disable unqualified
        }
    }
}
