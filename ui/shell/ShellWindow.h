#pragma once

// The main window: made from the shell's QML the first time it is asked for, then kept; closing it
// only hides it, so asking again brings the same window back on the current section.
// Main thread only.

#include "model/WindowHost.h"

#include <QIcon>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class QAction;
class QQmlEngine;

namespace talvo {

class Kit;
class ShellModel;

/// The window's first size: `designed` where the screen's free area `available`, less the window
/// manager's `frame` around it, holds it; else as much as fits, but never below `minimum` where that fits.
QSize fittedWindowSize(QSize designed, QSize minimum, const QRect& available, const QMargins& frame);
/// The smallest size the user may give the window: `minimum`, but never more than the screen's free
/// area holds with the frame (a small screen, or a large scale factor); the page scrolls for the rest.
QSize fittedMinimumSize(QSize minimum, const QRect& available, const QMargins& frame);

/// Room kept for the window manager's frame before it is known (it is only once the window is shown): a
/// title bar and thin borders.
inline constexpr QMargins assumedWindowFrame{8, 40, 8, 8};

/// Calls `framed` with the window manager's frame around `window` once it is known (some tell it a few
/// frames after the first); never when none comes within ten frames (no window manager).
void whenFramed(QQuickWindow& window, QObject* context, std::function<void(const QMargins& frame)> framed);

/// Talvo's icon: the icon theme's "talvo" (installed with the desktop entry), else the one built in.
QIcon talvoIcon();

/// Attaches the kit to `engine` and makes the QML modules of the kit and the shell available to it.
void attachQml(QQmlEngine& engine, Kit& kit);

class ShellWindow : public QObject, public WindowHost {
    Q_OBJECT
public:
    /// `engine` (with the kit attached) and `shell` must outlive the window.
    ShellWindow(QQmlEngine& engine, ShellModel& shell, QObject* parent = nullptr);
    ~ShellWindow() override;

    void showMainWindow() override;
    bool hasVisibleWindow() const override;
    void openSettings() override;

    /// The window, or null before it was first shown.
    QQuickWindow* window() const { return m_window; }
    /// Makes the window without showing it; false when its QML does not load.
    bool create();
    /// Shows the page of QML file `source`, with `model` as its `model`, for `section`. Call before the
    /// window is made; `model` must outlive the window.
    void setPage(const QString& section, const QUrl& source, QObject* model);
    /// Shows QML file `source`, with `model` as its `model`, in the first-run sheet while the navigation
    /// state asks for it. Call before the window is made; `model` must outlive the window.
    void setOnboarding(const QUrl& source, QObject* model);
    /// The menu commands whose shortcuts work while the window is active. Call before the window is
    /// made; the actions must outlive it.
    void setCommands(const QList<QAction*>& commands);

private:
    /// Once the window shows with its real frame, makes it smaller if the frame does not fit the screen.
    void fitToScreenOnceFramed();
    /// Bounds the minimum size by the current screen's free area, less `frame`.
    void fitMinimum(const QMargins& frame);

    QQmlEngine& m_engine;
    ShellModel& m_shell;
    QPointer<QQuickWindow> m_window;
    QVariantMap m_pages;
    QVariant m_onboarding;
    QVariantList m_commands;
    QSize m_designedMinimum;
};

} // namespace talvo
