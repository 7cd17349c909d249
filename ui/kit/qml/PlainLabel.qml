import QtQuick
import Talvo.Kit

// Text for data (titles, names, transcripts): always plain, so markup in the data shows as typed.
Text {
    property real size: 13
    property int weight: Font.Normal
    textFormat: Text.PlainText
    color: Theme.primary
    font.family: Theme.fontFamily
    font.pointSize: size * Theme.ptScale
    font.weight: weight
    elide: Text.ElideRight
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
