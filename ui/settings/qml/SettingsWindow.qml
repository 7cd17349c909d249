import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Talvo.Kit
import Talvo.Overview
import Talvo.Settings

// The settings window: six tabs under a bar of their titles and symbols, at a fixed size (wider at larger
// desktop text, where the bar needs it; smaller where the screen has less room, the forms scrolling).
// Ctrl+Tab and Ctrl+Shift+Tab step through the tabs; Ctrl+W closes it.
// The delegates and the rows' components below are made by the tab forms, in the forms' own context;
// they reach this window by its id, which the linter cannot follow there.
// qmllint disable unqualified
Window {
    id: window
    required property SettingsModel settings
    /// The room the screen leaves the window (its free area less the window manager's frame), set by the
    /// program; none known: the designed size.
    property size room: Qt.size(0, 0)
    // As designed; wider where the desktop's larger text needs it for the bar of tab titles; never more
    // than the screen holds.
    readonly property int fittedWidth: Math.min(room.width > 0 ? room.width : 100000,
                                                Math.max(620, Math.ceil(bar.implicitWidth) + 24))
    readonly property int fittedHeight: room.height > 0 ? Math.min(560, room.height) : 560
    width: fittedWidth
    height: fittedHeight
    minimumWidth: fittedWidth
    maximumWidth: fittedWidth
    minimumHeight: fittedHeight
    maximumHeight: fittedHeight
    color: Theme.windowBackground
    title: qsTr("Talvo Settings")

    Shortcut {
        sequences: ["Ctrl+Tab"]
        context: Qt.WindowShortcut
        onActivated: window.settings.stepTab(1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab"]
        context: Qt.WindowShortcut
        onActivated: window.settings.stepTab(-1)
    }
    // Closed by the same key as the main window.
    Shortcut {
        sequence: "Ctrl+W"
        context: Qt.WindowShortcut
        onActivated: window.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The tab bar.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Math.max(64, bar.implicitHeight + 12)
            color: Theme.underPageBackground
            Row {
                id: bar
                anchors.centerIn: parent
                spacing: 4
                Accessible.role: Accessible.PageTabList
                Repeater {
                    model: window.settings.tabs
                    T.TabButton {
                        id: tabButton
                        required property SettingsTab modelData
                        required property int index
                        readonly property bool current: window.settings.currentTab === index
                        objectName: "tab-" + modelData.symbol
                        width: Math.max(76, Math.ceil(titleMetrics.advanceWidth) + 18)
                        // Taller where larger text makes its title taller.
                        height: Math.max(52, implicitContentHeight + 6)
                        focusPolicy: Qt.StrongFocus
                        activeFocusOnTab: true
                        hoverEnabled: true
                        text: modelData.title
                        checked: current
                        onClicked: {
                            window.settings.currentTab = index
                            checked = Qt.binding(() => tabButton.current)
                        }
                        Accessible.name: text
                        background: Rectangle {
                            radius: 7
                            color: tabButton.current ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.09)
                                                     : tabButton.hovered ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.04)
                                                                         : "transparent"
                        }
                        contentItem: Column {
                            spacing: 3
                            topPadding: 6
                            SymbolIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: tabButton.modelData.symbol
                                size: 19
                                color: tabButton.current ? Theme.tintBlue : Theme.secondary
                            }
                            Text {
                                width: tabButton.width - 6
                                horizontalAlignment: Text.AlignHCenter
                                text: tabButton.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: tabButton.current ? Theme.tintBlue : Theme.primary
                                font.family: Theme.fontFamily
                                font.pointSize: 11 * Theme.ptScale
                            }
                        }
                        // Measured outside the deferred content item, which an id inside would make immediate.
                        TextMetrics {
                            id: titleMetrics
                            text: tabButton.modelData.title
                            font.family: Theme.fontFamily
                            font.pointSize: 11 * Theme.ptScale
                        }
                        FocusRing {
                            shown: tabButton.visualFocus
                            radius: 9
                        }
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.hairline
        }

        // A tab's form is made the first time it is shown and then kept: opening the window draws one.
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: window.settings.currentTab

            Repeater {
                model: window.settings.tabs
                Loader {
                    id: page
                    required property SettingsTab modelData
                    required property int index
                    active: window.settings.currentTab === index || item !== null
                    sourceComponent: TabForm {
                        tab: page.modelData
                        slots: window.slotsOf(page.index)
                    }
                }
            }
        }
    }

    /// The components of each tab's own rows, by key.
    function slotsOf(tab: int): var {
        switch (tab) {
        case 1: // Dictation
            return { fnKeyRow: fnKeyRow }
        case 2: // Languages
            return { modelPicker: modelPicker, favourites: favourites }
        case 4: // Integrations
            return { mcpKinds: mcpKinds, cliRegistration: cliRegistration, jsonRegistration: jsonRegistration,
                     accessLog: accessLog }
        case 5: // Permissions
            return { permissionRows: permissionRows }
        }
        return {}
    }

    Component {
        id: fnKeyRow
        FnKeyRow { model: window.settings.dictation.fnKeyRow }
    }
    Component {
        id: modelPicker
        ModelPicker {
            objectName: "modelPicker"
            model: window.settings.languages.picker
        }
    }
    Component {
        id: favourites
        FavouriteLanguages { languages: window.settings.languages }
    }
    Component {
        id: mcpKinds
        Row {
            spacing: 14
            Repeater {
                model: window.settings.integrations.kinds
                FormCheckBox {
                    required property var modelData
                    text: modelData.text
                    on: modelData.on
                    onSwitched: (value) => window.settings.integrations.setKind(modelData.key, value)
                }
            }
        }
    }
    Component {
        id: cliRegistration
        RegistrationBlock {
            title: "Claude Code"
            text: window.settings.integrations.cliCommand
            copied: window.settings.integrations.copied === title
            onCopy: window.settings.integrations.copy(title)
        }
    }
    Component {
        id: jsonRegistration
        RegistrationBlock {
            title: "Cursor, Claude Desktop and others (JSON)"
            text: window.settings.integrations.jsonSnippet
            copied: window.settings.integrations.copied === title
            onCopy: window.settings.integrations.copy(title)
        }
    }
    Component {
        id: accessLog
        ColumnLayout {
            spacing: 4
            FormCaption {
                Layout.fillWidth: true
                visible: window.settings.integrations.log.empty
                source: qsTr("No requests yet.")
            }
            Repeater {
                model: window.settings.integrations.log
                RowLayout {
                    id: logRow
                    required property string client
                    required property string tool
                    required property string detail
                    required property string time
                    Layout.fillWidth: true
                    spacing: 6
                    PlainLabel { text: logRow.client; size: 11; weight: Font.Medium; elide: Text.ElideNone }
                    PlainLabel { text: logRow.tool; size: 11; color: Theme.secondary; elide: Text.ElideNone }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: logRow.detail
                        size: 11
                        color: Theme.secondary
                        maximumLineCount: 1
                    }
                    PlainLabel { text: logRow.time; size: 11; color: Theme.tertiary; elide: Text.ElideNone }
                }
            }
            SystemButton {
                visible: !window.settings.integrations.log.empty
                small: true
                text: qsTr("Clear Log")
                onClicked: window.settings.integrations.clearLog()
            }
        }
    }
    Component {
        id: permissionRows
        ColumnLayout {
            spacing: 0
            Repeater {
                model: window.settings.permissions.rows
                ColumnLayout {
                    id: permission
                    required property int index
                    required property string title
                    required property string detail
                    required property bool granted
                    required property string hint
                    Layout.fillWidth: true
                    spacing: 0
                    Rectangle {
                        Layout.fillWidth: true
                        visible: permission.index > 0
                        implicitHeight: 1
                        color: Theme.hairline
                    }
                    PermissionRow {
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        title: permission.title
                        detail: permission.detail
                        granted: permission.granted
                        hint: permission.hint
                        onRequest: window.settings.permissions.rows.request(permission.index)
                    }
                }
            }
        }
    }
}
