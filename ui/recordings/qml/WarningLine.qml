import QtQuick
import Talvo.Kit

// A one-line notice in orange with a warning symbol, its text shown exactly as given (never as markup),
// cut short with an ellipsis when the line is too narrow.
Row {
    id: line
    property string text
    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    SymbolIcon {
        id: symbol
        anchors.verticalCenter: parent.verticalCenter
        name: "exclamationmark.triangle"
        size: 10
        color: Theme.systemOrange
    }
    PlainLabel {
        anchors.verticalCenter: parent.verticalCenter
        width: line.width > 0 ? Math.min(implicitWidth, line.width - symbol.width - line.spacing) : implicitWidth
        text: line.text
        size: 10
        color: Theme.systemOrange
        maximumLineCount: 1
        Accessible.ignored: true
    }
}
