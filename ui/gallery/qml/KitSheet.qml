import QtQuick
import QtQuick.Layouts
import Talvo.Kit

// Every component of the kit in its states, for the gallery.
Window {
    id: sheet
    width: 960
    height: 820
    color: Theme.windowBackground
    title: "Kit"

    component Caption: Text {
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pointSize: 10 * Theme.ptScale
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 24
        columns: 2
        columnSpacing: 28
        rowSpacing: 18

        Caption { text: "PillButton" }
        Row {
            spacing: 12
            PillButton { text: "Ask"; symbol: "sparkles"; prominent: true }
            PillButton { text: "New note"; symbol: "plus" }
            PillButton { text: "Search"; symbol: "magnifyingglass"; prominent: true; shortcut: "⌘K" }
            PillButton { text: "Hovered"; symbol: "link"; hoverEnabled: false }
        }

        Caption { text: "IconBadge" }
        Row {
            spacing: 12
            IconBadge { symbol: "exclamationmark"; color: Theme.systemOrange; size: 22 }
            IconBadge { symbol: "flame.fill"; color: Theme.tintCoral; size: 30 }
            IconBadge { symbol: "mic.fill"; color: Theme.tintAmber; size: 40 }
            IconBadge { symbol: "no.such.symbol"; color: Theme.tintBlue; size: 30 }
        }

        Caption { text: "CapsLabel" }
        Row {
            spacing: 16
            CapsLabel { text: "Today" }
            CapsLabel { text: "Tasks"; count: 0 }
            CapsLabel { text: "Highlights"; count: 12 }
        }

        Caption { text: "KeyCap" }
        Row {
            spacing: 8
            KeyCap { text: "Menu" }
            KeyCap { text: "Right ⌥" }
            KeyCap { text: "⌘," }
        }

        Caption { text: "Copy / app icon" }
        Row {
            spacing: 14
            CopyIconButton { textToCopy: "hello" }
            CopyIconButton { textToCopy: "hello"; done: true }
            AppIconView { desktopId: "org.example.Missing"; size: 28 }
            AppIconView { desktopId: ""; size: 20 }
        }

        Caption { text: "HoverCard" }
        Row {
            spacing: 14
            HoverCard { width: 150; height: 70; PlainLabel { anchors.centerIn: parent; text: "Resting" } }
            HoverCard { width: 150; height: 70; hovering: true; PlainLabel { anchors.centerIn: parent; text: "Hovered" } }
            HoverCard { width: 150; height: 70; tint: Theme.tintGreen; hovering: true; PlainLabel { anchors.centerIn: parent; text: "Tinted, hovered" } }
        }

        Caption { text: "SearchField" }
        Column {
            spacing: 8
            width: 400
            SearchField { prompt: "Search dictations" }
            SearchField { prompt: "Search meetings"; text: "budget" }
        }

        Caption { text: "Waveform" }
        Row {
            spacing: 16
            Waveform { levels: [0.1, 0.3, 0.8, 1.0, 0.6, 0.2, 0.05, 0.4, 0.9, 0.5] }
            Waveform { levels: []; }
            Waveform { levels: [0, 0, 0]; color: Theme.tintBlue }
        }

        Caption { text: "BrandMark" }
        Row {
            spacing: 16
            BrandMark { size: 18 }
            BrandMark { size: 26 }
            BrandMark { size: 64 }
        }

        Caption { text: "Plain text" }
        Column {
            spacing: 6
            width: 560
            Repeater {
                model: ["<b>Bold</b> & <i>not</i> markup", "مراجعة الميزانية الشهرية", "Standup 🚀 with Maya 👩‍💻",
                        "Quarterly review with the design, research and platform teams about the roadmap for the second half"]
                PlainLabel { required property string modelData; width: parent.width; text: modelData }
            }
        }

        Caption { text: "Symbols" }
        Flow {
            Layout.preferredWidth: 620
            spacing: 6
            Repeater {
                model: ["house.fill", "clock.fill", "person.2.fill", "mic.fill", "waveform", "sparkles",
                        "character.book.closed.fill", "gearshape", "checkmark.circle.fill", "doc.on.doc",
                        "magnifyingglass", "xmark.circle.fill", "trash", "play.fill", "pause.fill", "stop.fill",
                        "bookmark.fill", "link", "folder", "envelope", "star.fill", "flame.fill", "ear",
                        "square.and.arrow.up", "square.and.arrow.down", "exclamationmark.triangle.fill",
                        "no.such.symbol"]
                SymbolIcon { required property string modelData; name: modelData; size: 16; color: Theme.primary }
            }
        }
    }
}
