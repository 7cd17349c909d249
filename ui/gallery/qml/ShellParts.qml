import QtQuick
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Shell

// The overview's strips on their own, for the gallery: the recording status bar and the permission
// banner, at the overview's width.
Window {
    id: parts
    required property ShellModel shell
    width: 1026
    height: 200
    color: Theme.windowBackground
    title: "Parts"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        RecordingStatusBar {
            Layout.fillWidth: true
            model: parts.shell.statusBar
        }
        PermissionBanner {
            Layout.fillWidth: true
            model: parts.shell.banner
        }
        Item { Layout.fillHeight: true }
    }
}
