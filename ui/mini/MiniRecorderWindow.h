#pragma once

// The mini recorder: a small frameless bar that floats above other windows, on every workspace, while a
// meeting or voice note is being recorded. It shows the pulsing dot, the kind, the clock and the newest
// levels, with "Mark this moment" and "Stop and transcribe". It never takes the keyboard focus (the same
// commands are in the tray menu and the main window), so showing or clicking it leaves the application
// the user works in active. It is dragged by the window manager's own move (or by itself, where it keeps
// out of the window manager's hands), and its place is kept under "miniRecorderOrigin" when it is hidden.
//
// The window is made on the first show and kept; hiding only withdraws it. The recorder calls
// showPanel() when a recording starts and hidePanel() when it stops. Main thread only.

#include "recordings/MiniRecorderPanel.h"

#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPoint>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace talvo {

class Compositing;
class FloatingWindows;
class Prefs;
class Recorder;

class MiniRecorderWindow : public QObject, public MiniRecorderPanel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY kindChanged FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged FINAL)
    /// The newest 14 levels, oldest first.
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged FINAL)
    /// The recorder's confirmation (after a bookmark); empty when none.
    Q_PROPERTY(QString toast READ toast NOTIFY toastChanged FINAL)

public:
    /// Room above the bar for the confirmation, inside the window: all of it, so that none of it is
    /// drawn under the bar.
    static constexpr int toastRoom = 26;

    /// `engine` (with the kit attached), `recorder` and `prefs` must outlive it; `floating` may be null
    /// (no window manager hints, as in the gallery), and so may `compositing` (the desktop is taken to
    /// composite then); both must outlive it too.
    MiniRecorderWindow(QQmlEngine& engine, Recorder& recorder, Prefs& prefs, FloatingWindows* floating,
                       QObject* parent = nullptr, Compositing* compositing = nullptr);
    ~MiniRecorderWindow() override;

    void showPanel() override;
    void hidePanel() override;

    /// The bar's window; null before the first show.
    QQuickView* window() const { return m_view.get(); }
    /// The bar's top-left corner on the screen (the window's, below the room for the confirmation).
    QPoint barOrigin() const;

    /// Whether the window is cut to the outline of the bar and of the confirmation while it shows: for a
    /// desktop without a compositing manager, where the see-through room around them would show black.
    /// Without it the window has no mask, as a mask's edges are not antialiased.
    void setShapedToContent(bool shaped);
    bool isShapedToContent() const { return m_shaped; }
    /// The outline of the bar and of the confirmation while it shows, in the window's coordinates.
    QPainterPath contentShape() const;

    QString kindLabel() const;
    QString elapsedText() const;
    QList<float> levels() const;
    QString toast() const;

    Q_INVOKABLE void bookmark();
    Q_INVOKABLE void stop();
    /// A press on the bar's background: the window manager moves the window with the pointer.
    Q_INVOKABLE void startMove();

signals:
    void kindChanged();
    void elapsedChanged();
    void levelsChanged();
    void toastChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool create();
    void updateMask();

    QQmlEngine& m_engine;
    Recorder& m_recorder;
    Prefs& m_prefs;
    FloatingWindows* m_floating;
    Compositing* m_compositing;
    std::unique_ptr<QQuickView> m_view;
    bool m_shaped = false;
    // While the bar moves itself: the pointer's place in it.
    QPoint m_dragOffset;
};

} // namespace talvo
