/*
 * Shows, hides and places the dictation panel. attach() has to come before show(), which does
 * nothing until then; the first show() after it builds the window and later ones reuse it. Each
 * show() settles the outline and the position before the window appears, so it comes up on the
 * screen that holds the pointer at that moment. The position comes from a static function of plain
 * rectangles, which place() gathers from the current screens.
 */
#include "ui/hud/HUDController.h"

#include "platform/Compositing.h"
#include "ui/hud/HUDView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace talvo {

HUDController::HUDController(Prefs& prefs, Compositing* compositing)
    : m_prefs(prefs), m_compositing(compositing) {}

HUDController::~HUDController() {
    // The QPointer reads null if the panel was never made or is already gone, and deleting null
    // does nothing.
    delete m_panel;
}

void HUDController::show() {
    if (!m_dictation)
        return;
    if (!m_panel) {
        auto* panel = new HUDView(*m_dictation, m_prefs);
        // A tool window outside the window manager's control: above everything, on every desktop,
        // never focused; WindowTransparentForInput gives it an empty input shape, so clicks go through.
        panel->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                              Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                              Qt::WindowTransparentForInput);
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->setFocusPolicy(Qt::NoFocus);
        panel->setFixedSize(HUDView::panelWidth, HUDView::panelHeight);
        m_panel = panel;
        if (m_compositing)
            m_compositing->watch(panel, [panel](bool active) { panel->setShapedToContent(!active); });
    }
    // Asked again at each show as well: a compositor may have come or gone unnoticed.
    m_panel->setShapedToContent(m_compositing && !m_compositing->isActive());
    place();
    m_panel->show();
    m_panel->raise();
}

HUDView* HUDController::panel() const {
    return m_panel;
}

void HUDController::hide() {
    if (m_panel)
        m_panel->hide();
}

std::optional<QPoint> HUDController::placement(QPoint pointer, const QList<QRect>& availableAreas,
                                               const QList<QRect>& screenAreas, int primary) {
    if (availableAreas.isEmpty())
        return std::nullopt;
    // An index found in screenAreas is used in availableAreas, so both lists must hold the same
    // screens in the same order.
    qsizetype index = -1;
    for (qsizetype i = 0; i < screenAreas.size() && index < 0; ++i) {
        if (screenAreas[i].contains(pointer))
            index = i;
    }
    // The bound keeps a primary of -1 or one past the end inside the list.
    if (index < 0)
        index = qBound(0, primary, int(availableAreas.size()) - 1);
    const QRect area = availableAreas[index];
    const int x = area.x() + area.width() / 2 - HUDView::panelWidth / 2;
    // An area of 1920 × 1040 at (0, 0) gives y = 1016 less the panel's height.
    const int y = area.y() + area.height() - 24 - HUDView::panelHeight;
    return QPoint(x, y);
}

void HUDController::place() {
    if (!m_panel)
        return;
    QList<QRect> available, frames;
    int primary = 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen == QGuiApplication::primaryScreen())
            primary = int(available.size());
        available.append(screen->availableGeometry());
        frames.append(screen->geometry());
    }
    if (const auto origin = placement(QCursor::pos(), available, frames, primary))
        m_panel->move(*origin);
}

} // namespace talvo
