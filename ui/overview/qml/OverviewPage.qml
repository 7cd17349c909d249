import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Talvo.Kit
import Talvo.Shell
import Talvo.Overview

// The dashboard of the section "overview": status bar, permission and model banners, the hero card,
// the action tiles, the statistics and the library cards. From a height of 640 the cards fill the page;
// below it the page scrolls. Audio and video files dropped anywhere are imported.
Item {
    id: page
    required property OverviewModel model
    required property ShellModel shell
    property string section
    property string title
    /// The cards take all the height when the page fits without scrolling.
    readonly property bool fill: height >= 640

    /// How many of `items` go side by side in a row `width` wide: four, else two, else one, each as wide
    /// as the widest needs for its title (`titleRoom`; a whole pixel more, as the layout rounds down).
    function columnsFor(items: list<Item>, width: real, spacing: real): int {
        let widest = 0
        for (let i = 0; i < items.length; ++i) {
            const room = items[i].titleRoom // qmllint disable property
            if (room !== undefined)
                widest = Math.max(widest, room)
        }
        widest = Math.ceil(widest) + 1
        for (const columns of [4, 2])
            if ((width - (columns - 1) * spacing) / columns >= widest)
                return columns
        return 1
    }
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Component.onCompleted: page.model.refresh()

    DropArea {
        objectName: "pageDrop"
        anchors.fill: parent
        // Only drags that carry files or links; text has nothing to import.
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            if (page.shell.mediaDrop.handleMediaDrop(drop.urls))
                drop.accept(Qt.CopyAction)
        }
    }

    FocusFollower {
        flickable: flick
    }

    Flickable {
        id: flick
        objectName: "pageScroll"
        anchors.fill: parent
        contentWidth: width
        // Filled, the cards take the height left, but never less than three whole rows each: when even
        // that does not fit (banners shown), the page scrolls rather than cut rows off.
        contentHeight: Math.max(page.fill ? height : 0, content.implicitHeight + 32)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Shown whenever there is more than the view holds, not only while scrolling: a page cut
        // mid-row must say that it goes on.
        ScrollBar.vertical: ScrollBar {
            objectName: "pageScrollBar"
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        ColumnLayout {
            id: content
            x: 16
            y: 16
            width: flick.width - 32
            height: page.fill ? Math.max(flick.height - 32, implicitHeight) : implicitHeight
            spacing: 12

            RecordingStatusBar {
                Layout.fillWidth: true
                model: page.shell.statusBar
            }
            PermissionBanner {
                Layout.fillWidth: true
                model: page.shell.banner
            }
            ModelBanner {
                objectName: "modelBanner"
                readonly property ModelBannerModel source: page.model.banner
                Layout.fillWidth: true
                // Shown while no speech model is installed.
                visible: source !== null && source.visible
                title: source ? source.title : ""
                subtitle: source ? source.subtitle : ""
                downloading: source ? source.downloading : false
                progress: source ? source.progress : 0
                percent: source ? source.percent : ""
                buttonText: source ? source.buttonText : ""
                failure: source ? source.failure : ""
                onDownload: source.download()
            }
            HeroCard {
                objectName: "hero"
                Layout.fillWidth: true
                model: page.model
            }
            // Four tiles in a row, or two rows of two where four would cut their titles, or one a row.
            GridLayout {
                id: tileRow
                objectName: "tiles"
                Layout.fillWidth: true
                columns: page.columnsFor(children, width, columnSpacing)
                rowSpacing: 12
                columnSpacing: 12
                // Every tile shows its shortcut, or none does: a row where some have them and others not
                // reads as if the others had none.
                readonly property bool shortcutsFit: {
                    for (let i = 0; i < tileRepeater.count; ++i) {
                        const tile = tileRepeater.itemAt(i)
                        if (tile && tile.shortcut !== "" && !tile.roomForShortcut)
                            return false
                    }
                    return true
                }
                Repeater {
                    id: tileRepeater
                    model: page.model.tiles
                    ActionTile {
                        required property int index
                        required property var model
                        objectName: "tile" + index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: model.title
                        subtitle: model.subtitle
                        symbol: model.icon
                        shortcut: model.shortcut
                        showShortcut: tileRow.shortcutsFit // qmllint disable unqualified
                        live: model.live
                        tint: Theme[model.tint]
                        onClicked: page.model.tiles.activate(index) // qmllint disable unqualified
                    }
                }
            }
            // The same for the statistics.
            GridLayout {
                id: statRow
                objectName: "stats"
                Layout.fillWidth: true
                columns: page.columnsFor(children, width, columnSpacing)
                rowSpacing: 12
                columnSpacing: 12
                StatCard {
                    objectName: "wordsCard"
                    readonly property var stat: page.model.stats[0]
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: stat.title
                    symbol: stat.icon
                    tint: Theme[stat.tint]
                    value: stat.value
                    delta: stat.delta
                    deltaText: stat.deltaText
                    series: stat.series
                    ceiling: stat.top
                    dayValues: stat.dayValues
                    dayCaptions: stat.dayCaptions
                    hoverIndexAt: page.model.hoverIndex
                    onClicked: page.model.openSection(stat.section)
                }
                StatCard {
                    objectName: "savedCard"
                    readonly property var stat: page.model.stats[1]
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: stat.title
                    symbol: stat.icon
                    tint: Theme[stat.tint]
                    value: stat.value
                    delta: stat.delta
                    deltaText: stat.deltaText
                    series: stat.series
                    ceiling: stat.top
                    dayValues: stat.dayValues
                    dayCaptions: stat.dayCaptions
                    hoverIndexAt: page.model.hoverIndex
                    onClicked: page.model.openSection(stat.section)
                }
                StreakCard {
                    objectName: "streakCard"
                    readonly property var stat: page.model.stats[2]
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    text: stat.title
                    value: stat.value
                    series: stat.series
                    dayValues: stat.dayValues
                    dayCaptions: stat.dayCaptions
                    onClicked: page.model.openSection(stat.section)
                }
                StatCard {
                    objectName: "audioCard"
                    readonly property var stat: page.model.stats[3]
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: stat.title
                    symbol: stat.icon
                    tint: Theme[stat.tint]
                    value: stat.value
                    delta: stat.delta
                    deltaText: stat.deltaText
                    series: stat.series
                    ceiling: stat.top
                    dayValues: stat.dayValues
                    dayCaptions: stat.dayCaptions
                    hoverIndexAt: page.model.hoverIndex
                    onClicked: page.model.openSection(stat.section)
                }
            }
            GridLayout {
                objectName: "cards"
                Layout.fillWidth: true
                Layout.fillHeight: page.fill
                columns: 2
                // Cards of one row share their top and height whatever their row counts: each fills its
                // cell, and the grid's rows take the tallest card's height.
                rowSpacing: 12
                columnSpacing: 12
                LibraryCard {
                    objectName: "meetingsCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 1
                    model: page.model.meetings
                    mediaDrop: page.shell.mediaDrop
                    fill: page.fill
                }
                LibraryCard {
                    objectName: "notesCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 1
                    model: page.model.notes
                    mediaDrop: page.shell.mediaDrop
                    fill: page.fill
                }
                LibraryCard {
                    objectName: "filesCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 1
                    model: page.model.files
                    mediaDrop: page.shell.mediaDrop
                    fill: page.fill
                }
                LibraryCard {
                    objectName: "historyCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 1
                    model: page.model.history
                    mediaDrop: page.shell.mediaDrop
                    fill: page.fill
                }
            }
        }
    }
}
