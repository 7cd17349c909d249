import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Shell

// The navigation column: brand, the "Capture" and "Library" rows, and the settings link at the bottom.
// Up and Down move between the rows.
Item {
    id: rail
    required property ShellModel shell
    /// Placed above the settings link (the talk card).
    property alias footer: footerHolder.data
    // What its brand, headings, rows and settings link ask for side by side: larger desktop text widens them.
    implicitWidth: Math.ceil(column.implicitWidth) + 20
    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("Sections")

    /// The row buttons by index, for Up and Down.
    property var rowButtons: []
    function focusRow(index) {
        const button = rowButtons[Math.max(0, Math.min(rowButtons.length - 1, index))]
        if (button)
            button.forceActiveFocus(Qt.TabFocusReason)
    }

    // On a short screen (a large scale factor) the rail scrolls rather than push the settings link
    // out of the window.
    Flickable {
        id: railScroll
        objectName: "railScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 24)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Shown at rest whenever the column goes on below the window, as on the pages: otherwise nothing
        // tells that the settings link lies below the fold.
        ScrollBar.vertical: ScrollBar {
            objectName: "railScrollBar"
            policy: railScroll.interactive ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        FocusFollower {
            flickable: railScroll
        }

        ColumnLayout {
            id: column
            x: 10
            y: 12
            width: railScroll.width - 20
            height: railScroll.contentHeight - 24
            spacing: 4

            Row {
                Layout.leftMargin: 10
                Layout.bottomMargin: 14
                spacing: 8
                BrandMark {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 26
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Talvo"
                    color: Theme.primary
                    font.family: Theme.roundedFamily
                    font.pointSize: 17 * Theme.ptScale
                    font.bold: true
                    Accessible.ignored: true
                }
            }

            Repeater {
                id: rows
                model: rail.shell.rail
                delegate: ColumnLayout {
                    id: entry
                    required property int index
                    required property string section
                    required property string label
                    required property string symbol
                    required property string group
                    required property bool firstInGroup
                    required property bool selected
                    required property string badge
                    required property bool live
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        visible: entry.firstInGroup
                        Layout.leftMargin: 10
                        Layout.topMargin: entry.index > 0 ? 10 : 0
                        Layout.bottomMargin: 4
                        text: entry.group.toUpperCase()
                        textFormat: Text.PlainText
                        color: Theme.tertiary
                        font.family: Theme.roundedFamily
                        font.pointSize: 10 * Theme.ptScale
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.8
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    RailRow {
                        id: row
                        Layout.fillWidth: true
                        section: entry.section
                        text: entry.label
                        symbol: entry.symbol
                        selected: entry.selected
                        badge: entry.badge
                        live: entry.live
                        // Qt 6.4 cannot bind a delegate to its component; the outer id is safe here.
                        onClicked: rail.shell.rail.select(entry.index) // qmllint disable unqualified
                        Keys.onUpPressed: rail.focusRow(entry.index - 1) // qmllint disable unqualified
                        Keys.onDownPressed: rail.focusRow(entry.index + 1) // qmllint disable unqualified
                        Component.onCompleted: rail.rowButtons[entry.index] = row // qmllint disable unqualified
                    }
                }
            }

            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 12
            }

            Item {
                id: footerHolder
                Layout.fillWidth: true
                implicitHeight: childrenRect.height
            }

            PressableButton {
                id: settings
                objectName: "settingsLink"
                Layout.fillWidth: true
                implicitHeight: 30 * Theme.textScale
                text: qsTr("Settings")
                pressedScale: 1
                onClicked: rail.shell.openSettings()
                contentItem: RowLayout { // qmllint disable deferred-property-id
                    spacing: 9
                    SymbolIcon {
                        Layout.preferredWidth: 18 * Theme.textScale
                        Layout.leftMargin: 10
                        name: "gearshape"
                        size: 13 * Theme.textScale
                        color: Theme.secondary
                    }
                    Text {
                        id: settingsLabel
                        text: settings.text
                        textFormat: Text.PlainText
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pointSize: 13 * Theme.ptScale
                        font.weight: Font.Medium
                    }
                    Item { Layout.fillWidth: true }
                    // The shortcut is a hint: it gives way where larger text leaves the row no room for it,
                    // rather than widen the rail or run past it.
                    Text {
                        objectName: "settingsShortcut"
                        visible: settingsLabel.x + settingsLabel.implicitWidth + 9 + 9 + implicitWidth + 10
                                 <= settings.availableWidth
                        Layout.rightMargin: 10
                        text: Texts.adapt("⌘,")
                        textFormat: Text.PlainText
                        color: Theme.tertiary
                        font.family: Theme.roundedFamily
                        font.pointSize: 10.5 * Theme.ptScale
                    }
                }
            }
        }
    }
}
