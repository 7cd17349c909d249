#include "ui/shell/IdleWave.h"

#include "platform/WindowCoverage.h"

#include <QDateTime>
#include <QDynamicPropertyChangeEvent>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace talvo {

double IdleWave::level(int i, int bars, bool active, const QList<float>& levels, double t) {
    double value = 0.1;
    if (active) {
        const qsizetype n = levels.size();
        if (n > 0) {
            qsizetype j = n - bars + i;
            j = j <= 0 ? 0 : std::min(j, n - 1);
            value = double(levels[j]) * 0.9 + 0.1;
        }
    } else {
        value = (std::sin(t * 2.2 + i * 0.55) + 1) * 0.5 * 0.45 + 0.12;
    }
    if (std::isnan(value))
        return 0.1;
    // A level above 1 would draw past the wave's height.
    return std::clamp(value, 0.1, 1.0);
}

IdleWave::IdleWave(QQuickItem* parent) : QQuickPaintedItem(parent) {
    m_timer.setInterval(frameIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
    setAntialiasing(true);
}

void IdleWave::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    update();
    updateRunning();
}

void IdleWave::setLevels(const QList<float>& levels) {
    if (levels == m_levels)
        return;
    m_levels = levels;
    emit levelsChanged();
    if (m_active)
        update();
}

void IdleWave::setBars(int bars) {
    bars = std::max(0, bars);
    if (bars == m_bars)
        return;
    m_bars = bars;
    emit barsChanged();
    update();
}

void IdleWave::setFromColor(const QColor& color) {
    if (color == m_from)
        return;
    m_from = color;
    emit colorsChanged();
    update();
}

void IdleWave::setToColor(const QColor& color) {
    if (color == m_to)
        return;
    m_to = color;
    emit colorsChanged();
    update();
}

void IdleWave::setAnimated(bool animated) {
    if (animated == m_animated)
        return;
    m_animated = animated;
    emit animatedChanged();
    updateRunning();
}

double IdleWave::now() const {
    // A still wave is drawn at the reference moment, so its picture is the same every time.
    if (!m_animated)
        return 0;
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenceEpoch;
}

void IdleWave::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        disconnect(m_windowVisible);
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = value.window;
        if (m_window) {
            // Minimising and restoring change the visibility; covering and uncovering the exposure.
            m_windowVisible = connect(m_window, &QWindow::visibilityChanged, this, &IdleWave::updateRunning);
            m_window->installEventFilter(this);
        }
        updateRunning();
    } else if (change == ItemVisibleHasChanged) {
        updateRunning();
    }
}

bool IdleWave::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window
        && (event->type() == QEvent::Expose
            || (event->type() == QEvent::DynamicPropertyChange
                && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == fullyCoveredProperty)))
        updateRunning();
    return QQuickPaintedItem::eventFilter(watched, event);
}

void IdleWave::updateRunning() {
    // While recording the wave moves only when new levels arrive; the sine wave needs the timer.
    const QQuickWindow* w = window();
    const bool shown = w && w->isVisible() && w->visibility() != QWindow::Minimized && w->isExposed()
        && !w->property(fullyCoveredProperty).toBool();
    const bool run = m_animated && !m_active && m_bars > 0 && isVisible() && shown;
    if (run == m_timer.isActive())
        return;
    if (run)
        m_timer.start();
    else
        m_timer.stop();
    emit runningChanged();
}

QColor IdleWave::colorAt(double fraction) const {
    // As the row's linear gradient from `fromColor` at 0 to `toColor` at 1 mixes its stops.
    const double f = std::clamp(fraction, 0.0, 1.0);
    const auto mix = [f](float a, float b) { return float(a + (b - a) * f); };
    return QColor::fromRgbF(mix(m_from.redF(), m_to.redF()), mix(m_from.greenF(), m_to.greenF()),
                            mix(m_from.blueF(), m_to.blueF()), mix(m_from.alphaF(), m_to.alphaF()));
}

void IdleWave::paint(QPainter* painter) {
    ++m_paints;
    const double w = width();
    const double h = height();
    if (m_bars <= 0 || w <= 0 || h <= 0)
        return;
    const double slot = w / m_bars;
    const double barWidth = slot * 0.65;
    const double t = now();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // One gradient runs across the whole row. Each bar takes the gradient's colour at its centre: over
    // a bar's narrow width the gradient moves by about one step of a colour channel, while filling
    // with the gradient itself costs the raster engine some ten times as much, many times a second.
    // Bars 0.65 of a slot wide, 0.35 apart, the row centred: it starts half a gap in.
    double x = slot * 0.175;
    for (int i = 0; i < m_bars; ++i) {
        const double barHeight = h * level(i, m_bars, m_active, m_levels, t);
        painter->setBrush(colorAt((x + barWidth / 2) / w));
        painter->drawRoundedRect(QRectF(x, (h - barHeight) / 2, barWidth, barHeight), barWidth / 2, barWidth / 2);
        x += slot;
    }
}

} // namespace talvo
