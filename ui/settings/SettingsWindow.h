#pragma once

// The settings window: one window of fixed size, made from the settings QML the first time it is asked
// for and kept; a later request brings the same window forward. Closing only hides it.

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

private:
    QQmlEngine& m_engine;
    SettingsModel& m_model;
    QPointer<QQuickWindow> m_window;
};

} // namespace talvo
