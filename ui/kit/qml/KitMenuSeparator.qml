import QtQuick
import QtQuick.Controls.Basic
import Talvo.Kit

// The line between two groups of a KitMenu.
MenuSeparator {
    topPadding: 4
    bottomPadding: 4
    leftPadding: 6
    rightPadding: 6
    contentItem: Rectangle {
        implicitWidth: 170
        implicitHeight: 1
        color: Theme.hairline
    }
}
