import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// One segment of the transcript: its start time ("Play from here"), the speaker in the speaker's colour,
// the text (plain, selectable, aligned by its own direction) and a bookmark mark; tinted while it plays.
// The time column stands in the page's left margin.
Rectangle {
    id: row
    property string time
    property real start
    property string speaker
    property var speakerName
    property string text
    property bool bookmarked: false
    property bool playing: false
    /// The time column's width: the widest time of the transcript in the time's font.
    property real timeWidth: 40
    signal playRequested(real start)

    readonly property color speakerTint: Theme.speakerColor(row.speakerName)
    implicitHeight: Math.max(timeButton.implicitHeight, textColumn.implicitHeight) + 4
    radius: 8
    color: playing ? Qt.rgba(Theme.tintBlue.r, Theme.tintBlue.g, Theme.tintBlue.b, 0.08) : "transparent"
    Accessible.role: Accessible.ListItem
    Accessible.name: (row.speaker !== "" ? row.speaker + ", " : "") + row.text

    RowButton {
        id: timeButton
        objectName: "playFromHere"
        x: 6
        // On the first line's baseline of the text.
        y: textColumn.y + segmentText.y + segmentText.baselineOffset - timeButton.label.baselineOffset
        implicitWidth: row.timeWidth
        text: row.time
        horizontalAlignment: Text.AlignRight
        color: row.speakerTint
        font.family: Theme.monoFamily
        font.pointSize: 11 * Theme.ptScale
        Accessible.name: qsTr("Play from here") + " " + row.time
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Play from here")
        ToolTip.delay: 500
        onClicked: row.playRequested(row.start)
    }

    Column {
        id: textColumn
        x: timeButton.x + timeButton.width + 12
        y: 2
        width: row.width - x - 6 - (mark.active ? mark.width + 6 : 0)
        spacing: 3
        Text {
            visible: row.speaker !== ""
            width: parent.width
            text: row.speaker
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.speakerTint
            font.family: Theme.fontFamily
            font.pointSize: 10.5 * Theme.ptScale
            font.weight: Font.Bold
            font.letterSpacing: 0.5
        }
        TextEdit {
            id: segmentText
            objectName: "segmentText"
            width: parent.width
            text: row.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            activeFocusOnPress: true
            wrapMode: TextEdit.Wrap
            color: Theme.primary
            selectionColor: Qt.rgba(Theme.tintBlue.r, Theme.tintBlue.g, Theme.tintBlue.b, 0.35)
            selectedTextColor: Theme.primary
            font.family: Theme.fontFamily
            font.pointSize: 14 * Theme.ptScale
            Accessible.ignored: true
        }
    }

    // Made only for a bookmarked segment: most rows of a long transcript have none.
    Loader {
        id: mark
        active: row.bookmarked
        anchors.right: parent.right
        anchors.rightMargin: 6
        y: textColumn.y + segmentText.y + 4
        // qmllint disable unqualified
        sourceComponent: SymbolIcon {
            objectName: "bookmarkMark"
            name: "bookmark.fill"
            size: 10
            color: "#FFCC00"
        }
        // qmllint enable unqualified
    }
}
