import QtQuick
import QtQuick.Templates as T
import Talvo.Kit

// A button without chrome of its own that shrinks about its centre to `pressedScale` while pressed.
// Reachable by Tab; Space, Return and Enter click it; a ring shows keyboard focus.
T.AbstractButton {
    id: control
    property real pressedScale: 0.96
    property real ringRadius: 8

    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true
    hoverEnabled: true
    scale: down ? pressedScale : 1
    Behavior on scale {
        NumberAnimation { duration: 100 * Theme.motion; easing.type: Easing.OutCubic }
    }
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: control.clicked()

    // The ring is made when the focus comes: most buttons of a page never show one.
    Loader {
        anchors.fill: parent
        z: 100
        active: control.visualFocus
        // qmllint disable unqualified
        sourceComponent: FocusRing {
            shown: true
            radius: control.ringRadius
        }
        // qmllint enable unqualified
    }
}
