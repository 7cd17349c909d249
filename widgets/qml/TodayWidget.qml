import QtQuick
import QtQuick.Templates as T
import Talvo.Kit
import Talvo.Widgets

// Words Today: the streak badge top right, the day's words large at the bottom, the minutes saved below.
// A click anywhere (or Return once it has the focus) opens the main window.
WidgetFrame {
    id: root
    required property TodayView today
    view: today

    T.AbstractButton {
        id: whole
        anchors.fill: parent
        anchors.margins: -16
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Open Talvo") + ", " + root.today.wordsText + " words today"
        Accessible.ignored: root.preview
        onClicked: root.today.open(root.today.url)
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing { shown: whole.visualFocus; radius: 22 }
    }
    Column {
        anchors.fill: parent
        spacing: 2
        Item {
            width: parent.width
            height: Math.max(wave.implicitHeight, badge.implicitHeight)
            SymbolIcon {
                id: wave
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                name: "waveform"
                size: 20
                color: root.today.tint
            }
            Row {
                id: badge
                visible: root.today.showsStreak
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.today.streakText
                    color: Theme.systemOrange
                    font.family: Theme.fontFamily
                    font.pointSize: 12 * Theme.ptScale
                    font.weight: Font.DemiBold
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "flame.fill"
                    size: 12
                    color: Theme.systemOrange
                }
            }
        }
    }
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 2
        Text {
            // One line; shrinks to half size before it would wrap.
            width: parent.width
            height: 40
            verticalAlignment: Text.AlignBottom
            text: root.today.wordsText
            color: Theme.primary
            font.family: Theme.roundedFamily
            font.pixelSize: 34
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 17
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
        Text {
            text: "words today"
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pointSize: 12 * Theme.ptScale
        }
        Text {
            width: parent.width
            text: root.today.footerText
            color: Theme.tertiary
            font.family: Theme.fontFamily
            font.pointSize: 11 * Theme.ptScale
            elide: Text.ElideRight
        }
    }
}
