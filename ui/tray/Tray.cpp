/*
 * Keeps the tray icon's picture and tooltip, and the menu behind it, in step with the recorder and
 * the dictation. Signals from either lead to currentLook(), which picks one look; updateLook()
 * compares it with m_look and draws new pictures only for a different one. Recording signals reach
 * the menu first, because the tooltip borrows the menu's status text while a recording runs.
 */
#include "ui/tray/Tray.h"

#include "ui/tray/TrayGlyphs.h"

#include "dictation/DictationController.h"
#include "model/RecorderControl.h"

#include <QCursor>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace talvo {

namespace {

const QColor brandCoral = QColor::fromRgbF(1.0f, 0.42f, 0.29f);
const QColor brandPink = QColor::fromRgbF(0.86f, 0.26f, 0.62f);
const QColor recordRed = QColor::fromRgbF(0.93f, 0.29f, 0.36f);
const QColor accentBlue = QColor::fromRgbF(0.18f, 0.48f, 0.98f);

// Panels come light and dark and nothing tells us which: every look is a white figure on a filled
// shape of its own colour, which reads on both.
void drawGlyphOnDisc(QPainter& painter, int size, const QColor& disc, const QString& symbol, qreal glyphScale) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    QFont font(symbolFontFamily());
    // At size 16 and scale 0.6 the glyph is 9.6, rounded to 10 pixels. A font takes no pixel size
    // below 1, hence the lower bound.
    font.setPixelSize(qMax(1, qRound(size * glyphScale)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, symbolGlyph(symbol));
}

} // namespace

Tray::Tray(TrayMenu::Services services, QObject* parent)
    : QObject(parent), m_services(services), m_menu(std::move(services)) {
    m_icon.setContextMenu(m_menu.menu());
    // A plain click opens the menu too, as on hosts that show it for any click.
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu.popup(QCursor::pos());
    });
    connect(m_services.dictation, &DictationController::phaseChanged, this, &Tray::updateLook);
    // The first look is set by hand: updateLook() would return early when nothing runs, as m_look
    // already starts as brand, and the icon would have no picture.
    m_look = currentLook();
    m_icon.setIcon(iconFor(m_look));
    m_icon.setToolTip(toolTip());
}

Tray::~Tray() = default;

void Tray::show() {
    m_icon.show();
    // Asked only after the icon is shown with its menu attached; the answer decides how the menu's
    // labels are escaped.
    m_menu.setExported(m_menu.menu()->platformMenu() != nullptr);
}

Tray::Look Tray::currentLook() const {
    if (m_services.recorder->isRecording())
        return Look::recording;
    if (m_services.dictation->phase().isListening())
        return Look::listening;
    return Look::brand;
}

QString Tray::toolTip() const {
    return m_look == Look::recording ? m_menu.statusText() : QStringLiteral("Talvo");
}

void Tray::recordingChanged() {
    m_menu.recordingChanged();
    updateLook();
    // Set again even after updateLook(), which returns early while the look stays the same: a
    // change from voice note to meeting during a recording alters the text but not the picture.
    m_icon.setToolTip(toolTip());
}

void Tray::clockTicked() {
    m_menu.clockTicked();
    if (m_look == Look::recording)
        m_icon.setToolTip(toolTip());
}

void Tray::updateLook() {
    const Look look = currentLook();
    if (look == m_look)
        return;
    m_look = look;
    m_icon.setIcon(iconFor(look));
    m_icon.setToolTip(toolTip());
}

QImage Tray::picture(Look look, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    switch (look) {
    case Look::recording:
        drawGlyphOnDisc(painter, size, recordRed, QStringLiteral("record.circle.fill"), 0.6);
        break;
    case Look::listening:
        drawGlyphOnDisc(painter, size, accentBlue, QStringLiteral("waveform.circle.fill"), 0.66);
        break;
    case Look::brand: {
        QLinearGradient gradient(0, 0, size, size);
        gradient.setColorAt(0, brandCoral);
        gradient.setColorAt(1, brandPink);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(0, 0, size, size), 0.2375 * size, 0.2375 * size);
        painter.fillPath(tile, gradient);
        // The mark comes in black; it is laid on the tile in white.
        QImage mark(size, size, QImage::Format_ARGB32_Premultiplied);
        mark.fill(Qt::transparent);
        QPainter markPainter(&mark);
        drawBrandMark(markPainter, size);
        // SourceIn keeps the mark's alpha, with its smooth edges, and replaces only the colour.
        // This needs an image of its own: done on the tile, the opaque gradient would turn white
        // as well.
        markPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        markPainter.fillRect(mark.rect(), Qt::white);
        markPainter.end();
        painter.drawImage(0, 0, mark);
        break;
    }
    }
    return image;
}

QIcon Tray::iconFor(Look look) {
    QIcon icon;
    // Each size is drawn for itself instead of scaled from one picture, so the glyph is laid out
    // for the pixels it gets.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(picture(look, size)));
    return icon;
}

} // namespace talvo
