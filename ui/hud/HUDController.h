#pragma once

// Owns the heads-up panel: a frameless window above every other, on every desktop, that never takes
// the keyboard focus and lets every click through. Created by the first show() and reused.

#include "dictation/HeadsUpDisplay.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QScreen;

namespace talvo {

class Compositing;
class DictationController;
class HUDView;
class Prefs;

class HUDController : public HeadsUpDisplay {
public:
    /// The controller is attached after it is made, since it is made with this display. Without
    /// `compositing` (which must outlive it) the desktop is taken to composite.
    explicit HUDController(Prefs& prefs, Compositing* compositing = nullptr);
    void attach(DictationController& dictation) { m_dictation = &dictation; }
    ~HUDController() override;

    void show() override;
    void hide() override;

    /// The panel, once the first show() made it.
    HUDView* panel() const;

    /// The panel's top-left corner for a pointer at `pointer`: bottom centre of the available area of the
    /// screen that holds it (else the primary screen), 24 above its bottom; none without any screen.
    static std::optional<QPoint> placement(QPoint pointer, const QList<QRect>& availableAreas,
                                           const QList<QRect>& screenAreas, int primary);
    void place();

private:
    DictationController* m_dictation = nullptr;
    Prefs& m_prefs;
    Compositing* m_compositing;
    QPointer<HUDView> m_panel;
};

} // namespace talvo
