import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Settings

// One row of the sheet's permissions card: the settings' permission row, under a divider from the
// second row on.
ColumnLayout {
    id: entry
    required property int index
    required property string title
    required property string detail
    required property bool granted
    required property string hint
    readonly property Item allowButton: row.allowButton
    /// What "Allow" runs.
    signal request(int index)
    spacing: 4
    Rectangle {
        Layout.fillWidth: true
        visible: entry.index > 0
        implicitHeight: 1
        color: Theme.hairline
    }
    PermissionRow {
        id: row
        objectName: "permissionRow"
        Layout.fillWidth: true
        title: entry.title
        detail: entry.detail
        granted: entry.granted
        hint: entry.hint
        onRequest: entry.request(entry.index)
    }
}
