#pragma once

// A row of rounded bars under one gradient: while `active` they follow the newest `levels`, newest on
// the right; otherwise they roll in a slow sine wave. Redrawn at most 30 times a second, and only while
// the item and its window are visible; with `animated` false (the gallery, reduced motion) the wave
// stands still.
// Properties on the main thread; paint() may run on the render thread while the main thread waits.

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class IdleWave : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(QList<float> levels READ levels WRITE setLevels NOTIFY levelsChanged FINAL)
    Q_PROPERTY(int bars READ bars WRITE setBars NOTIFY barsChanged FINAL)
    Q_PROPERTY(QColor fromColor READ fromColor WRITE setFromColor NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor toColor READ toColor WRITE setToColor NOTIFY colorsChanged FINAL)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged FINAL)
    /// True while the wave redraws by itself.
    Q_PROPERTY(bool running READ running NOTIFY runningChanged FINAL)

public:
    static constexpr int frameIntervalMs = 34; // at most 30 redraws a second
    /// Seconds from 1970 to the wave's reference moment, 2001-01-01 00:00 UTC.
    static constexpr double referenceEpoch = 978307200.0;

    /// The height of bar `i` of `bars` as a fraction of the whole height, between 0.1 and 1, at `t`
    /// seconds since the reference moment.
    static double level(int i, int bars, bool active, const QList<float>& levels, double t);

    explicit IdleWave(QQuickItem* parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    QList<float> levels() const { return m_levels; }
    void setLevels(const QList<float>& levels);
    int bars() const { return m_bars; }
    void setBars(int bars);
    QColor fromColor() const { return m_from; }
    void setFromColor(const QColor& color);
    QColor toColor() const { return m_to; }
    void setToColor(const QColor& color);
    bool animated() const { return m_animated; }
    void setAnimated(bool animated);
    bool running() const { return m_timer.isActive(); }
    /// How many times the wave was painted, for the tests and the benchmark.
    int paints() const { return m_paints; }

    void paint(QPainter* painter) override;

signals:
    void activeChanged();
    void levelsChanged();
    void barsChanged();
    void colorsChanged();
    void animatedChanged();
    void runningChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updateRunning();
    double now() const;
    /// The colour of the row's gradient at `fraction` (0 left … 1 right) of its width.
    QColor colorAt(double fraction) const;

    bool m_active = false;
    QList<float> m_levels;
    int m_bars = 22;
    QColor m_from;
    QColor m_to;
    bool m_animated = true;
    QTimer m_timer;
    QMetaObject::Connection m_windowVisible;
    int m_paints = 0;
};

} // namespace talvo
