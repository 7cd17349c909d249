import QtQuick
import Talvo.Kit

// A recording's processing status at the end of its row: "Recording" in red while it is recorded, the
// percentage or a small spinner while it is transcribed, an orange triangle when it failed, nothing when
// it is ready. It sets no font size of its own beyond `size`, the row's.
Item {
    id: badge
    /// "none", "recording", "spinner", "percent" or "failed".
    property string kind: "none"
    property string text: ""
    property real size: 10.5

    implicitWidth: kind === "recording" ? recording.implicitWidth
                 : kind === "percent" ? percent.implicitWidth
                 : kind === "spinner" ? spinner.width
                 : kind === "failed" ? failed.implicitWidth : 0
    implicitHeight: Math.max(14, percent.implicitHeight)
    visible: kind !== "none"
    Accessible.role: Accessible.StaticText
    /// What a screen reader says for the badge.
    readonly property string spoken: kind === "failed" ? qsTr("Failed") : kind === "spinner" ? qsTr("Transcribing") : text
    Accessible.name: spoken
    Accessible.ignored: kind === "none"

    Row {
        id: recording
        anchors.verticalCenter: parent.verticalCenter
        visible: badge.kind === "recording"
        spacing: 3
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "record.circle"
            size: badge.size
            color: Theme.systemRed
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.text
            textFormat: Text.PlainText
            color: Theme.systemRed
            font.family: Theme.fontFamily
            font.pointSize: badge.size * Theme.ptScale
        }
    }
    Text {
        id: percent
        anchors.verticalCenter: parent.verticalCenter
        visible: badge.kind === "percent"
        text: badge.text
        textFormat: Text.PlainText
        color: Theme.secondary
        // The mono face keeps every digit the same width, so the text does not jitter as it counts.
        font.family: Theme.monoFamily
        font.pointSize: badge.size * Theme.ptScale
    }
    Spinner {
        id: spinner
        anchors.verticalCenter: parent.verticalCenter
        visible: badge.kind === "spinner"
        running: visible
        width: 12
        height: 12
    }
    SymbolIcon {
        id: failed
        anchors.verticalCenter: parent.verticalCenter
        visible: badge.kind === "failed"
        name: "exclamationmark.triangle.fill"
        size: badge.size
        color: Theme.systemOrange
    }
}
