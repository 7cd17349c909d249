import QtQuick
import QtTest
import Talvo.Overview

// Tab walks each tab of the settings window from its tab bar through every control and back; each
// control answers a screen reader with its own name and role. Space works the focused control.
TestCase {
    id: test
    name: "SettingsWindow"
    when: windowShown

    readonly property var bar: ["General (tab)", "Dictation (tab)", "Languages (tab)", "Meetings & Notes (tab)",
                                "Integrations (tab)", "Permissions (tab)"]

    /// The names Tab reaches, starting at the first tab button, until it comes back to it.
    function walk(tab) {
        rig.open(tab)
        let names = []
        for (let i = 0; i < 60 && rig.focused() !== bar[0]; ++i)
            keyClick(Qt.Key_Tab)
        compare(rig.focused(), bar[0])
        for (let i = 0; i < 60; ++i) {
            names.push(rig.focused())
            keyClick(Qt.Key_Tab)
            if (rig.focused() === bar[0])
                break
        }
        return names
    }

    function test_tabs_data() {
        return [
            { tag: "General", tab: 0, controls: [
                "Open Talvo when you log in (check box)", "Play sounds when dictation starts and stops (check box)",
                "Keep dictation history (check box)", "Check for updates automatically (check box)",
                "Check Now (button)", "Show Data in File Manager (button)"] },
            { tag: "Dictation", tab: 1, controls: [
                "Hold to dictate (combo box)", "Double-tap for hands-free (check box)",
                "Remove filler words (um, uh) (check box)", "Spoken punctuation, emoji and “scratch that” (check box)",
                "Write numbers as figures (check box)",
                "Match the app (casual in chat, no capitals in code editors) (check box)",
                "Polish with a local language model (check box)",
                "Review each dictation before it's typed (check box)", "Show words as you speak (check box)",
                "Add a space when continuing a sentence (check box)",
                "Put the clipboard back after typing (check box)", "Engine (combo box)"] },
            { tag: "Meetings & Notes", tab: 3, controls: [
                "Show the floating mini recorder while recording (check box)",
                "Tell speakers apart (Speaker 1, Speaker 2…) (check box)",
                "Offer to record when a call starts (check box)",
                "Summarize meetings and files automatically (check box)"] },
            { tag: "Permissions", tab: 5, controls: [] },
        ]
    }
    function test_tabs(data) {
        const names = walk(data.tab)
        compare(names.slice(0, 6), bar)
        compare(names.slice(6), data.controls)
    }

    // The Languages and Integrations tabs hold more than a fixed list: their first and last controls.
    function test_longTabs_data() {
        return [
            // The picker's first button is "Download" or, once a download runs, "Cancel".
            // The classic recogniser's one language, and the three do-not-disturb switches.
            { tag: "Languages", tab: 2, first: "(button)", last: "English (United States) (check box)" },
            { tag: "Integrations", tab: 4, first: "Let AI apps read my Talvo library (check box)",
              last: "Mute dictation sounds (check box)" },
        ]
    }
    function test_longTabs(data) {
        const names = walk(data.tab)
        verify(names.length > 8, names.join(", "))
        verify(names[6].endsWith(data.first), names[6])
        compare(names[names.length - 1], data.last)
        verify(names.indexOf("Filter (text)") > 0 || data.tab !== 2, names.join(", "))
    }

    Component {
        id: modelRow
        ModelRow {
            width: 520
            index: 0
            name: "Small"
            size: "180 MB"
            detail: ""
            recommended: false
            installState: "notInstalled"
            progress: 0.4
            percent: "40%"
            message: ""
            inUse: false
            deleteTitle: ""
            deleteMessage: ""
            picker: null
        }
    }

    // A model's action goes with its state (Cancel when its download ends): the keyboard stays on the row's
    // new action, so the next Tab goes on from there rather than from the top of the window.
    function test_keyboardStaysOnTheRowsAction_data() {
        return [
            { tag: "download starts", from: "notInstalled", focused: "download", to: "downloading",
              now: "cancel" },
            { tag: "download ends", from: "downloading", focused: "cancel", to: "installed", now: "use" },
            { tag: "download fails", from: "downloading", focused: "cancel", to: "failed", now: "download" },
            { tag: "download cancelled", from: "downloading", focused: "cancel", to: "notInstalled",
              now: "download" },
            { tag: "model deleted", from: "installed", focused: "trash", to: "notInstalled", now: "download" },
        ]
    }
    /// Gives the keyboard back to the test's own window, after the settings window took it. The rows made
    /// go on its content item, as the test case itself is not shown.
    function activateTestWindow() {
        const window = test.Window.window
        window.requestActivate()
        tryVerify(() => window.active)
    }
    function test_keyboardStaysOnTheRowsAction(data) {
        activateTestWindow()
        const row = createTemporaryObject(modelRow, test.Window.contentItem, { installState: data.from })
        const button = findChild(row, data.focused)
        button.forceActiveFocus(Qt.TabFocusReason)
        verify(button.activeFocus)
        row.installState = data.to
        tryVerify(() => findChild(row, data.now).activeFocus, 1000, data.now + " has the keyboard")
    }

    // Tabbing away from the action lets the row's changes leave the keyboard where the user put it.
    function test_rowLeavesAFocusMovedAway() {
        activateTestWindow()
        const row = createTemporaryObject(modelRow, test.Window.contentItem, { installState: "downloading" })
        const other = createTemporaryObject(modelRow, test.Window.contentItem,
                                            { installState: "notInstalled", y: 100 })
        findChild(row, "cancel").forceActiveFocus(Qt.TabFocusReason)
        findChild(other, "download").forceActiveFocus(Qt.TabFocusReason)
        row.installState = "installed"
        wait(50)
        verify(findChild(other, "download").activeFocus)
        verify(!findChild(row, "use").activeFocus)
    }

    function test_spaceWorksTheFocusedToggle() {
        rig.open(1)
        for (let i = 0; i < 60 && rig.focused() !== "Remove filler words (um, uh) (check box)"; ++i)
            keyClick(Qt.Key_Tab)
        const before = rig.prefsRemoveFillers()
        keyClick(Qt.Key_Space)
        compare(rig.prefsRemoveFillers(), !before)
        keyClick(Qt.Key_Space)
        compare(rig.prefsRemoveFillers(), before)
    }

    // The picker's buttons act on the settings window's own speech models.
    function test_downloadFromTheLanguagesTab() {
        rig.open(2)
        for (let i = 0; i < 60 && rig.focused() !== "Download (button)"; ++i)
            keyClick(Qt.Key_Tab)
        compare(rig.focused(), "Download (button)")
        keyClick(Qt.Key_Space)
        tryVerify(() => rig.downloadsSeen() > 0)
    }

    function test_ctrlTabStepsThroughTheTabs() {
        rig.open(0)
        keyClick(Qt.Key_Tab, Qt.ControlModifier)
        compare(rig.currentTab(), 1)
        keyClick(Qt.Key_Backtab, Qt.ControlModifier | Qt.ShiftModifier)
        compare(rig.currentTab(), 0)
        keyClick(Qt.Key_Backtab, Qt.ControlModifier | Qt.ShiftModifier)
        compare(rig.currentTab(), 5)
    }

    function test_ctrlWClosesTheWindow() {
        const window = rig.open(2)
        tryVerify(function() { return window.active })
        keyClick(Qt.Key_W, Qt.ControlModifier)
        tryCompare(window, "visible", false)
        verify(rig.open(2).visible) // and it opens again
    }
}
