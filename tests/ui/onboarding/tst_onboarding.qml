import QtQuick
import QtTest
import Talvo.Kit
import Talvo.Onboarding

Item {
    id: top
    width: 620
    height: 900

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: OnboardingView {
            model: rig.onboarding
        }
    }

    TestCase {
        name: "Onboarding"
        when: windowShown
        readonly property var view: loader.item

        function initTestCase() {
            top.Window.window.requestActivate()
            tryVerify(function() { return top.Window.active })
        }

        // Opens the sheet anew, as the window does, over these permissions and key.
        function open(microphone, accessibility, speech, trigger) {
            loader.active = false
            rig.reset(microphone, accessibility, speech, trigger)
            loader.active = true
            tryVerify(function() { return loader.status === Loader.Ready })
        }

        function focusedName() {
            const item = top.Window.window.activeFocusItem
            return item ? item.Accessible.name : ""
        }

        function test_focusOrder_data() {
            return [
                { tag: "nothing granted", microphone: false, accessibility: false, speech: false, trigger: "rightOption",
                  order: ["Allow Microphone", "Allow Accessibility", "Allow Speech Recognition", "Allow Notifications",
                          "Download", "Download", "Continue"] },
                { tag: "microphone and Accessibility granted, Menu key", microphone: true, accessibility: true,
                  speech: false, trigger: "fn",
                  order: ["Allow Speech Recognition", "Allow Notifications", "Download", "Download", "Start Dictating"] },
            ]
        }
        function test_focusOrder(data) {
            open(data.microphone, data.accessibility, data.speech, data.trigger)
            // The first "Allow" has the focus as the sheet opens; Tab goes down the sheet and round again.
            tryCompare(this, "focusedNameNow", data.order[0], 2000, "focus when the sheet opens")
            const seen = [focusedName()]
            for (let i = 1; i <= data.order.length; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(focusedName())
            }
            compare(seen, data.order.concat([data.order[0]]))
            // Shift+Tab goes back the same way.
            keyClick(Qt.Key_Backtab)
            compare(focusedName(), data.order[data.order.length - 1])
        }
        readonly property string focusedNameNow: top.Window.window && top.Window.window.activeFocusItem
                                                 ? top.Window.window.activeFocusItem.Accessible.name : ""

        function test_returnPressesTheFinalButtonWhereverTheFocusIs() {
            open(false, false, false, "rightOption")
            tryCompare(this, "focusedNameNow", "Allow Microphone")
            keyClick(Qt.Key_Escape)
            verify(!rig.onboarded(), "Escape does not finish")
            keyClick(Qt.Key_Space)
            verify(!rig.onboarded(), "Space presses the focused Allow, not the final button")
            keyClick(Qt.Key_Return)
            verify(rig.onboarded())

            // The keypad's Enter too, from the picker.
            open(true, true, true, "fn")
            tryCompare(this, "focusedNameNow", "Allow Notifications")
            keyClick(Qt.Key_Tab)
            compare(focusedName(), "Download")
            keyClick(Qt.Key_Enter, Qt.KeypadModifier)
            verify(rig.onboarded())
        }

        function test_rowsSayTheirTitleAndState() {
            open(true, false, false, "fn")
            const names = []
            const walk = (item) => {
                if (item.objectName === "permissionRow")
                    names.push(item.Accessible.name)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(view)
            compare(names, ["Microphone, allowed", "Accessibility, not allowed", "Speech Recognition, not allowed",
                            "Notifications, not allowed"])
        }
    }
}
