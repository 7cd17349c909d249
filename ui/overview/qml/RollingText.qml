import QtQuick
import Talvo.Kit

// A line of text whose digits roll when it changes: a digit that changes slides up out of its slot
// while the new one rises from below; other characters change in place. Used for the statistics, whose
// digits are all of one width, so a rolling digit never pushes its neighbours. Without motion every
// change shows at once; a right-to-left text is shown whole, as its characters cannot be placed one by
// one.
Item {
    id: root
    property string text
    property color color: Theme.primary
    property font font
    /// True while some digit is still rolling.
    readonly property bool rolling: rollingSlots > 0
    // How many slots are rolling; kept by the slots.
    property int rollingSlots: 0
    implicitWidth: whole.rightToLeft ? whole.implicitWidth : row.implicitWidth
    implicitHeight: probe.implicitHeight
    baselineOffset: probe.baselineOffset

    onTextChanged: fitSlots()
    Component.onCompleted: fitSlots()
    function fitSlots() {
        while (slots.count < root.text.length)
            slots.append({})
        if (slots.count > root.text.length)
            slots.remove(root.text.length, slots.count - root.text.length)
    }

    // Sizes the line as a text of this font would be.
    Text {
        id: probe
        visible: false
        text: "0"
        font: root.font
    }

    Text {
        id: whole
        objectName: "wholeText"
        visible: rightToLeft
        readonly property bool rightToLeft: effectiveHorizontalAlignment === Text.AlignRight
        text: root.text
        textFormat: Text.PlainText
        color: root.color
        font: root.font
    }

    Row {
        id: row
        objectName: "rollingRow"
        visible: !whole.rightToLeft
        // Slots are counted from the end, so that the units stay in their slots when a number gains a
        // digit (999 to 1,000); the row is laid out in reading order all the same.
        layoutDirection: Qt.RightToLeft
        LayoutMirroring.enabled: false
        Repeater {
            // A list model rather than a count, so that the slots already shown stay when the text
            // grows or shrinks.
            model: ListModel { id: slots }
            Item {
                id: slot
                objectName: "rollingSlot"
                required property int index
                readonly property string glyph: root.text.charAt(root.text.length - 1 - index) // qmllint disable unqualified
                property string shown
                property string leaving
                /// 0: settled; rises to 1 as the new digit takes the slot.
                property real progress: 1
                width: Math.max(current.implicitWidth, progress < 1 ? previous.implicitWidth : 0)
                height: root.height // qmllint disable unqualified
                clip: progress < 1

                Component.onCompleted: shown = glyph
                onGlyphChanged: {
                    const old = shown
                    shown = glyph
                    const digits = old >= "0" && old <= "9" && glyph >= "0" && glyph <= "9"
                    if (!digits || Theme.motion <= 0) {
                        roll.stop()
                        progress = 1
                        return
                    }
                    leaving = old
                    progress = 0
                    roll.restart()
                }
                readonly property bool moving: progress < 1
                onMovingChanged: root.rollingSlots += moving ? 1 : -1 // qmllint disable unqualified
                Component.onDestruction: if (moving) --root.rollingSlots // qmllint disable unqualified

                Text {
                    id: previous
                    objectName: "leavingGlyph"
                    visible: slot.progress < 1
                    y: -slot.progress * slot.height
                    text: slot.leaving
                    textFormat: Text.PlainText
                    color: root.color // qmllint disable unqualified
                    font: root.font // qmllint disable unqualified
                    opacity: 1 - slot.progress
                }
                Text {
                    id: current
                    objectName: "shownGlyph"
                    y: (1 - slot.progress) * slot.height
                    text: slot.shown
                    textFormat: Text.PlainText
                    color: root.color // qmllint disable unqualified
                    font: root.font // qmllint disable unqualified
                    opacity: slot.progress
                }
                NumberAnimation {
                    id: roll
                    target: slot
                    property: "progress"
                    to: 1
                    // The further left a digit, the later it settles, as in a counter.
                    duration: (300 + 40 * slot.index) * Theme.motion
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
