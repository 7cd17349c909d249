#include "ui/tray/TrayGlyphs.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace talvo {

namespace {

// Symbol names as the rest of the application uses them → code points of the Material Icons font.
const QHash<QString, char16_t>& glyphTable() {
    static const QHash<QString, char16_t> table = {
        {QStringLiteral("record.circle.fill"), 0xe061},   // fiber_manual_record
        {QStringLiteral("waveform.circle.fill"), 0xe1b8}, // graphic_eq
        {QStringLiteral("waveform"), 0xe1b8},             // graphic_eq
        {QStringLiteral("stop.circle"), 0xef71},          // stop_circle
        {QStringLiteral("stop.circle.fill"), 0xef71},     // stop_circle
        {QStringLiteral("person.2.wave.2"), 0xf233},      // groups
        {QStringLiteral("waveform.and.mic"), 0xe029},     // mic
        {QStringLiteral("doc.badge.plus"), 0xe89c},       // note_add
        {QStringLiteral("globe"), 0xe894},                // language
    };
    return table;
}

// The 12 strokes of the mark in its 160 × 160 design, origin top left.
struct Segment {
    qreal x1, y1, x2, y2;
};
constexpr Segment brandSegments[] = {
    {80.0, 63.0, 80.0, 38.2},   {88.5, 65.3, 95.2, 53.7},   {94.7, 71.5, 121.9, 55.8},
    {97.0, 80.0, 113.6, 80.0},  {94.7, 88.5, 119.1, 102.5}, {88.5, 94.7, 94.3, 104.9},
    {80.0, 97.0, 80.0, 126.7},  {71.5, 94.7, 64.0, 107.7},  {65.3, 88.5, 42.4, 101.7},
    {63.0, 80.0, 49.7, 80.0},   {65.3, 71.5, 38.1, 55.8},   {71.5, 65.3, 62.4, 49.5},
};

class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(QString glyph, std::optional<QColor> tint) : m_glyph(std::move(glyph)), m_tint(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // A tint carries meaning (red: recording) and stays in every mode.
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        const QColor color = m_tint.value_or(QGuiApplication::palette().color(group, QPalette::WindowText));
        QFont font(symbolFontFamily());
        font.setPixelSize(rect.height());
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(rect, Qt::AlignCenter, m_glyph);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new GlyphEngine(m_glyph, m_tint); }
    QString key() const override { return QStringLiteral("talvo-glyph"); }

private:
    QString m_glyph;
    std::optional<QColor> m_tint;
};

} // namespace

QString symbolFontFamily() {
    // The font comes with the system's icon-font package; fontconfig knows it by this family.
    return QStringLiteral("Material Icons");
}

QString symbolGlyph(const QString& name) {
    const auto it = glyphTable().constFind(name);
    return it == glyphTable().constEnd() ? QString() : QString(QChar(*it));
}

void drawBrandMark(QPainter& painter, qreal size) {
    // A quarter larger than the plain design scale, centred: the strokes span only part of the design.
    const qreal s = size / 160 * 1.25;
    const qreal o = size * 0.5 - 80 * s;
    QPainterPath strokes;
    for (const Segment& seg : brandSegments) {
        strokes.moveTo(seg.x1 * s + o, seg.y1 * s + o);
        strokes.lineTo(seg.x2 * s + o, seg.y2 * s + o);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(strokes, QPen(Qt::black, 11 * s, Qt::SolidLine, Qt::RoundCap));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(80 * s + o - 10 * s, 80 * s + o - 10 * s, 20 * s, 20 * s));
    painter.restore();
}

QIcon symbolIcon(const QString& name, std::optional<QColor> tint) {
    return QIcon(new GlyphEngine(symbolGlyph(name), tint));
}

} // namespace talvo
