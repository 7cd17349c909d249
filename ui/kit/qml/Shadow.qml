import QtQuick

// The soft shadow of a rounded shape: give it the shape's rectangle (it spreads `blur` beyond it), the
// shape's corner radius, an offset and a colour whose alpha is the shadow's strength. It is drawn from
// an image blurred once per shape and cached, so showing it costs a copy, never a blur per frame.
Item {
    id: root
    property real corner: 0
    property real blur: 10
    property real offsetX: 0
    property real offsetY: 0
    property color color: Qt.rgba(0, 0, 0, 0.12)

    readonly property int cornerPx: Math.round(Math.min(corner, Math.min(width, height) / 2))
    readonly property int blurPx: Math.round(blur)
    readonly property int stretchBorder: cornerPx + 2 * blurPx
    // A side long enough stretches a shared image; a shorter one (a capsule's height) gets its own.
    readonly property int exactWidth: width >= 2 * (cornerPx + blurPx) ? 0 : Math.max(1, Math.round(width))
    readonly property int exactHeight: height >= 2 * (cornerPx + blurPx) ? 0 : Math.max(1, Math.round(height))

    function hex(c) {
        const part = v => ("0" + Math.round(v * 255).toString(16)).slice(-2)
        return part(c.r) + part(c.g) + part(c.b)
    }

    visible: opacity > 0 && color.a > 0 && width > 0 && height > 0

    BorderImage {
        x: root.offsetX - root.blurPx
        y: root.offsetY - root.blurPx
        width: root.width + 2 * root.blurPx
        height: root.height + 2 * root.blurPx
        opacity: root.color.a
        cache: true
        smooth: true
        // Qt takes a provider's image to be drawn at the screen's scale factor and reads the borders so:
        // drawn at 1 its stretched sides would vanish at 1.5. So it is drawn at that scale.
        source: root.visible ? "image://shadow/" + root.cornerPx + "/" + root.blurPx + "/" + root.hex(root.color)
                               + "/" + root.exactWidth + "/" + root.exactHeight + "/" + Screen.devicePixelRatio
                             : ""
        border.left: root.exactWidth > 0 ? 0 : root.stretchBorder
        border.right: root.exactWidth > 0 ? 0 : root.stretchBorder
        border.top: root.exactHeight > 0 ? 0 : root.stretchBorder
        border.bottom: root.exactHeight > 0 ? 0 : root.stretchBorder
    }
}
