import QtQuick
import Talvo.Kit

// One capsule bar per level (0 to 1): 3 wide, 2.5 apart, 4 + 18 × level high, centred in a row 22 high.
// With `spread`, the bars are spaced out over the whole width they are given (never closer than 2.5).
Item {
    id: root
    property var levels: []
    property color color: Theme.systemRed
    property bool spread: false
    readonly property int count: levels ? levels.length : 0

    implicitHeight: 22
    implicitWidth: count > 0 ? count * 3 + (count - 1) * 2.5 : 0
    Accessible.ignored: true

    Row {
        anchors.centerIn: parent
        spacing: root.spread && root.count > 1 ? Math.max(2.5, (root.width - root.count * 3) / (root.count - 1)) : 2.5
        Repeater {
            model: root.count
            Rectangle {
                required property int index
                readonly property real level: {
                    const v = Number(root.levels[index])
                    return isNaN(v) ? 0 : Math.max(0, Math.min(1, v))
                }
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: 4 + 18 * level
                radius: 1.5
                // Qt 6.4 cannot bind a delegate to its component; the outer id is safe here.
                color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.9 * root.color.a) // qmllint disable unqualified
                Behavior on height { NumberAnimation { duration: 80 * Theme.motion } }
            }
        }
    }
}
