import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Settings

// Whether the trigger key is kept for dictation: a green check, or an orange warning naming what the
// desktop still does with the key, with "Retry". Appearing (and coming back into view) takes the key
// over again.
RowLayout {
    id: row
    required property FnKeyRowModel model
    spacing: 8
    Component.onCompleted: row.model.retry()
    onVisibleChanged: if (visible) row.model.retry()

    SymbolIcon {
        objectName: "fnKeySymbol"
        name: row.model.conflicts ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
        color: row.model.conflicts ? Theme.systemOrange : Theme.tintGreen
        size: 14
    }
    Text {
        Layout.fillWidth: true
        text: row.model.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pointSize: 12 * Theme.ptScale
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    SystemButton {
        objectName: "retry"
        visible: row.model.conflicts
        small: true
        text: qsTr("Retry")
        onClicked: row.model.retry()
    }
}
