import QtQuick
import QtQuick.Layouts
import Talvo.Kit

// A status of the recording's page: a symbol beside a title and a line of explanation.
RowLayout {
    id: status
    property string symbol
    property color tint
    property string title
    property string subtitle
    spacing: 10
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ". " + subtitle

    SymbolIcon {
        Layout.alignment: Qt.AlignTop
        name: status.symbol
        size: 16
        color: status.tint
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 2
        PlainLabel {
            Layout.fillWidth: true
            text: status.title
            size: 13
            weight: Font.DemiBold
            Accessible.ignored: true
        }
        PlainLabel {
            Layout.fillWidth: true
            text: status.subtitle
            size: 12.5
            color: Theme.secondary
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            Accessible.ignored: true
        }
    }
}
