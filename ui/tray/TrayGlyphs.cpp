#include "ui/tray/TrayGlyphs.h"

#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

namespace talvo {

namespace {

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

QString symbolFontFamily() { return Symbols::family(); }

QString symbolGlyph(const QString& name) { return Symbols().glyph(name); }

void drawBrandMark(QPainter& painter, qreal size) { Theme::drawBrandMark(painter, size); }

QIcon symbolIcon(const QString& name, std::optional<QColor> tint) {
    return QIcon(new GlyphEngine(symbolGlyph(name), tint));
}

} // namespace talvo
