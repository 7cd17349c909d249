import QtQuick
import Talvo.Kit

// The fill and 1-point border of the page's cards.
Rectangle {
    radius: 14
    color: Theme.cardBackground
    border.width: 1
    border.color: Theme.hairline
}
