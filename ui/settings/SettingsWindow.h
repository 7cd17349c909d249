#pragma once

// The settings window: one window of fixed size, made from the settings QML the first time it is asked
// for and kept; a later request brings the same window forward. Closing only hides it. On a screen too
// small for that size (a large scale factor) it takes the room there is, and its tabs scroll.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

class QQmlEngine;

namespace talvo {

class SettingsModel;

class SettingsWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 620;
    static constexpr int height = 560;

    /// `engine` (with the kit attached) and `model` must outlive the window.
    SettingsWindow(QQmlEngine& engine, SettingsModel& model, QObject* parent = nullptr);
    ~SettingsWindow() override;

    /// The window, or null before it was first made.
    QQuickWindow* window() const { return m_window; }
    /// Makes the window without showing it; false when its QML does not load.
    bool create();
    /// Shows the window, or brings it forward when it is open, and lets its tab read the settings again.
    void open();
    /// Opens the window on `tab`.
    void openTab(int tab);
    /// Holds the window within `room`, the screen's free area less the window manager's frame. The
    /// program follows the window's screen by itself; the gallery, whose screen is none, says which.
    void fitInto(QSize room);

private:
    void fitToScreen(const QMargins& frame);

    QQmlEngine& m_engine;
    SettingsModel& m_model;
    QPointer<QQuickWindow> m_window;
};

} // namespace talvo
