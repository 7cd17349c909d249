/*
 * Keeps the placed widgets on screen in step with the stored placements. start loads the
 * placements and shows each one; later changes come from the chooser through place, from the
 * context menu through remove, and from drags through windowMoved, and each is written by persist.
 * Every new reading of the statistics goes to all shown view-models. One index serves both m_shown
 * and the placements, so the two lists have to keep the same order. The program ends when the last
 * widget is removed or the chooser closes with none shown.
 */
#include "widgets/WidgetHost.h"

#include "widgets/WidgetContent.h"
#include "widgets/WidgetKinds.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>
#include <QQmlContext>
#include <QQuickItem>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>

namespace talvo {


/// One placed widget on screen: its view-model and window, and what turns its mouse and keys into a move or
/// the context menu.
struct WidgetHost::Shown : QObject {
    // Declared before the window, so it is destroyed after it: the QML items use the view-model
    // until the window is gone.
    std::unique_ptr<WidgetView> view;
    std::unique_ptr<QQuickView> window;
    WidgetHost* host = nullptr;
    QPoint pressedAt;
    bool pressed = false;

    // Sees the window's events before the QML does. Returning true keeps an event from the items;
    // a left press and its release pass through, so the widget's buttons still get their clicks.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton) {
                host->contextMenu(window.get(), e->globalPosition().toPoint());
                return true;
            }
            // A press of another button clears the flag, so only the left button can begin a drag.
            pressed = e->button() == Qt::LeftButton;
            pressedAt = e->globalPosition().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Dragged: the window manager moves the window, like a title bar would.
            if (pressed && (e->globalPosition().toPoint() - pressedAt).manhattanLength()
                               >= QGuiApplication::styleHints()->startDragDistance()) {
                // Cleared first, so one press starts one move; the release that ends a system move
                // may never arrive here.
                pressed = false;
                window->startSystemMove();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            pressed = false;
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Menu) {
                host->contextMenu(window.get(), window->mapToGlobal(QPoint(16, 16)));
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
};

// The placements and autostart members read from m_options because `options` has already been
// moved from.
WidgetHost::WidgetHost(Options options, StatsSource& source, const Clock& clock, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_source(source), m_clock(clock),
      m_placements(m_options.placementsPath), m_autostart(m_options.autostartFolder, m_options.program) {
    prepareWidgetEngine(m_engine);
    connect(&m_source, &StatsSource::entryChanged, this, [this] {
        for (const auto& shown : m_shown)
            shown->view->setStats(m_source.entry().stats);
    });
}

// Defined here, after Shown is complete, because destroying the entries of m_shown needs its full
// definition.
WidgetHost::~WidgetHost() = default;

void WidgetHost::start(bool openChooser) {
    // Placements that cannot be read open the chooser, just as an empty list does, so the user is
    // not left with nothing on screen.
    const bool readable = m_placements.load(m_clock.now().toUTC());
    for (qsizetype i = 0; i < m_placements.placements().size(); ++i)
        show(i);
    if (openChooser || !readable || m_shown.empty())
        add();
}

QList<QQuickView*> WidgetHost::windows() const {
    QList<QQuickView*> list;
    for (const auto& shown : m_shown)
        list << shown->window.get();
    return list;
}

void WidgetHost::show(qsizetype index) {
    const std::optional<WidgetKind> kind = WidgetKind::find(m_placements.placements()[index].kind);
    if (!kind)
        return;
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    QList<QRect> taken;
    // Only widgets shown so far count as taken, so at start an earlier placement keeps its spot
    // and a later one has to give way.
    for (const auto& shown : m_shown)
        taken << shown->window->geometry();
    const QPoint position =
        WidgetPlacements::onScreen(m_placements.placements()[index].position, kind->size(), screens, taken);
    // A corrected position goes back into the placements, so it is what gets saved. The write
    // waits for the event loop, which lets start finish its loop over the placements first.
    if (position != m_placements.placements()[index].position) {
        m_placements.move(index, position);
        QTimer::singleShot(0, this, &WidgetHost::persist);
    }
    const WidgetPlacement& placement = m_placements.placements()[index];
    auto shown = std::make_unique<Shown>();
    shown->host = this;
    shown->view = makeWidgetView(kind->kind, m_options.opener, m_clock);
    // Filled at once, since entryChanged comes only with the next read and the widget would have
    // no numbers until then.
    shown->view->setStats(m_source.entry().stats);
    shown->window = makeWidgetWindow(m_engine, kind->kind, *shown->view);
    QQuickView& window = *shown->window;
    // Shown without taking the focus; a click on it gives the keyboard to its buttons.
    window.setProperty("_q_showWithoutActivating", true);
    window.setTitle(kind->name);
    window.setPosition(placement.position);
    window.installEventFilter(shown.get());
    QQuickView* raw = &window;
    // Connected after setPosition, so placing the window is not taken for a drag. A move reported
    // during show() finds no entry in m_shown yet and is ignored.
    connect(raw, &QWindow::xChanged, this, [this, raw] { windowMoved(raw); });
    connect(raw, &QWindow::yChanged, this, [this, raw] { windowMoved(raw); });
    window.show();
    if (m_options.decorate)
        m_options.decorate(window);
    // Appended last, to match the order of the placements: windowMoved and remove use the position
    // in this list as the placement's index.
    m_shown.push_back(std::move(shown));
    emit windowsChanged();
}

void WidgetHost::windowMoved(QQuickView* window) {
    for (size_t i = 0; i < m_shown.size(); ++i) {
        // position() holds both coordinates, so when a diagonal move signals x and then y, the
        // second call finds the placement up to date and does nothing.
        if (m_shown[i]->window.get() == window && m_placements.placements()[qsizetype(i)].position != window->position()) {
            m_placements.move(qsizetype(i), window->position());
            // A drag moves the window many times; one write when it has come to rest.
            QTimer::singleShot(400, this, &WidgetHost::persist);
        }
    }
}

void WidgetHost::persist() {
    m_placements.save();
    // The autostart entry follows the list: present while at least one widget is placed, taken
    // away with the last.
    m_autostart.setInstalled(!m_placements.placements().isEmpty());
}

void WidgetHost::contextMenu(QQuickView* window, QPoint at) {
    QMenu menu;
    QAction* removeAction = menu.addAction(QStringLiteral("Remove Widget"));
    QAction* addAction = menu.addAction(QStringLiteral("Add Widget…"));
    // exec runs its own event loop until the menu closes and returns null when it is dismissed,
    // which matches neither action. The list may change meanwhile, so the window is looked up
    // afterwards instead of keeping an index from before.
    QAction* chosen = menu.exec(at);
    if (chosen == addAction) {
        add();
    } else if (chosen == removeAction) {
        for (size_t i = 0; i < m_shown.size(); ++i) {
            if (m_shown[i]->window.get() == window) {
                remove(int(i));
                return;
            }
        }
    }
}

void WidgetHost::place(const QString& kindName) {
    const std::optional<WidgetKind> kind = WidgetKind::find(kindName);
    // An unknown kind or a full list leaves everything as it is, the chooser included, which stays
    // open.
    if (!kind || m_placements.placements().size() >= WidgetPlacements::maxPlacements)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    QList<QRect> taken;
    for (const auto& shown : m_shown)
        taken << shown->window->geometry();
    // Without a screen, a 1280 by 800 area stands in so that a spot can still be worked out.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    m_placements.add({kind->kind, WidgetPlacements::freeSpot(area, kind->size(), taken)});
    persist();
    show(m_placements.placements().size() - 1);
    // Closed only after show has added the widget; in the other order, a first widget would find
    // m_shown empty in the chooser's visibility handler and the program would quit.
    if (m_chooser)
        m_chooser->close();
}

void WidgetHost::remove(int index) {
    if (index < 0 || size_t(index) >= m_shown.size())
        return;
    m_shown[size_t(index)]->window->close();
    m_shown.erase(m_shown.begin() + index);
    m_placements.remove(index);
    // Saved before the quit below, so removing the last widget also takes away the autostart
    // entry.
    persist();
    emit windowsChanged();
    if (m_shown.empty())
        QCoreApplication::quit();
}

void WidgetHost::add() {
    if (!m_chooser) {
        // The view-models of the rows live in m_previews as long as the chooser does; they are
        // replaced only here, when no chooser exists to point at them.
        m_previews.clear();
        m_chooser = makeChooserWindow(m_engine, chooserKinds(m_clock, m_previews));
        // The signal is declared in QML and has no C++ member to point to, hence the connection by
        // name. The root is null when the QML failed to load.
        if (QObject* root = m_chooser->rootObject())
            connect(root, SIGNAL(chosen(QString)), this, SLOT(place(QString)));
        connect(m_chooser.get(), &QWindow::visibleChanged, this, [this](bool visible) {
            // Closing the chooser with nothing placed ends the program: there is nothing to show.
            if (!visible && m_shown.empty())
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
    }
    // A chooser made earlier is shown again rather than rebuilt, and one already open comes to the
    // front.
    m_chooser->show();
    m_chooser->raise();
    m_chooser->requestActivate();
}

} // namespace talvo
