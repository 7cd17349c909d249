/*
 * Keeps one QQuickView for the recording bar and feeds it from the recorder, whose change signals
 * are passed on so that QML reads the getters again. showPanel() builds the view on demand, places
 * it, sets its mask and only then maps it; hidePanel() stores the place and withdraws it. The
 * window is taller than the bar by toastRoom, so positions are converted between window corner and
 * bar corner on the way in and out. The mask depends on m_shaped and the visible QML items, and is
 * worked out again when either changes.
 */
#include "ui/mini/MiniRecorderWindow.h"

#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/Compositing.h"
#include "platform/FloatingWindows.h"

#include "recordings/Recorder.h"
#include "ui/kit/WindowShape.h"
#include "ui/mini/MiniRecorderPlacement.h"
#include <QCursor>
#include <QMouseEvent>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Talvo_MiniPlugin)

namespace talvo {

namespace {

constexpr int shownLevels = 14;

} // namespace

MiniRecorderWindow::MiniRecorderWindow(QQmlEngine& engine, Recorder& recorder, Prefs& prefs,
                                       FloatingWindows* floating, QObject* parent, Compositing* compositing)
    : QObject(parent), m_engine(engine), m_recorder(recorder), m_prefs(prefs), m_floating(floating),
      m_compositing(compositing) {
    connect(&recorder, &Recorder::activeKindChanged, this, &MiniRecorderWindow::kindChanged);
    connect(&recorder, &Recorder::elapsedChanged, this, &MiniRecorderWindow::elapsedChanged);
    connect(&recorder, &Recorder::levelsChanged, this, &MiniRecorderWindow::levelsChanged);
    connect(&recorder, &Recorder::toastChanged, this, &MiniRecorderWindow::toastChanged);
}

// Defined here because the header only forward-declares QQuickView, and the unique_ptr needs the
// complete type to delete it.
MiniRecorderWindow::~MiniRecorderWindow() = default;

QString MiniRecorderWindow::kindLabel() const {
    return m_recorder.activeKind() == RecordingKind::meeting ? QStringLiteral("Meeting")
                                                             : QStringLiteral("Voice note");
}

QString MiniRecorderWindow::elapsedText() const {
    return timeLabel(m_recorder.elapsed());
}

QList<float> MiniRecorderWindow::levels() const {
    const QList<float>& all = m_recorder.levels();
    // With 20 levels this starts at index 6 and gives the last 14; with 5 the difference is -9,
    // held to 0, so all five are returned.
    return all.mid(std::max<qsizetype>(0, all.size() - shownLevels));
}

QString MiniRecorderWindow::toast() const {
    return m_recorder.toast().value_or(QString());
}

void MiniRecorderWindow::bookmark() {
    m_recorder.bookmark();
}

// Not awaited: the stop ends when the system audio has; the recorder hides the bar then.
void MiniRecorderWindow::stop() {
    m_recorder.stop();
}

// Must be called while the button is down: both ways of moving end with its release.
void MiniRecorderWindow::startMove() {
    if (!m_view)
        return;
    if (!m_floating || !m_floating->placesWindowsItself()) {
        m_view->startSystemMove();
        return;
    }
    // No window manager moves an unmanaged window: it follows the pointer itself until the release.
    m_dragOffset = QCursor::pos() - m_view->position();
    // Installing the same filter again does not double it, so a press whose release never arrived
    // does no harm. With the pointer at (510, 320) and the window at (500, 300) the offset is (10,
    // 20); a move to (600, 400) then puts the window at (590, 380).
    m_view->installEventFilter(this);
}

bool MiniRecorderWindow::eventFilter(QObject* watched, QEvent* event) {
    if (m_view && watched == m_view.get()) {
        if (event->type() == QEvent::MouseMove) {
            m_view->setPosition(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_view->removeEventFilter(this);
        }
    }
    // The events are only observed, not consumed, so the QML items still get their moves and the
    // release.
    return QObject::eventFilter(watched, event);
}

// Returns true when a view exists afterwards. The view stays local until its QML has loaded, so a
// failure leaves m_view null and the next showPanel() tries again.
bool MiniRecorderWindow::create() {
    if (m_view)
        return true;
    auto view = std::make_unique<QQuickView>(&m_engine, nullptr);
    // Never focused: the X input hint is off, and the window manager is told not to activate it at map.
    // A tool window, so it does not count as the main window being open when the user opens Talvo again.
    Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    // Where the window manager would focus it and put it where it likes, it stays out of its hands.
    if (m_floating && m_floating->placesWindowsItself())
        flags |= Qt::BypassWindowManagerHint;
    view->setFlags(flags);
    view->setProperty("_q_showWithoutActivating", true);
    view->setTitle(QStringLiteral("Talvo Recorder"));
    view->setColor(Qt::transparent);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Has to come before setSource(), which creates the root object and gives it these properties.
    view->setInitialProperties({{QStringLiteral("bar"), QVariant::fromValue(this)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Talvo/Mini/MiniRecorder.qml")));
    if (view->status() != QQuickView::Ready) {
        for (const auto& error : view->errors())
            qWarning("mini recorder: %s", qPrintable(error.toString()));
        return false;
    }
    // 292 × 78: the bar's 52 plus 26 above it. Equal minimum and maximum keep the size fixed.
    const QSize size(mini::barSize.width(), mini::barSize.height() + toastRoom);
    view->resize(size);
    view->setMinimumSize(size);
    view->setMaximumSize(size);
    m_view = std::move(view);
    // The confirmation comes and goes and takes the width of its text: the outline follows it.
    if (auto* toast = m_view->rootObject()->findChild<QQuickItem*>(QStringLiteral("toast"))) {
        for (auto signal : {&QQuickItem::visibleChanged, &QQuickItem::xChanged, &QQuickItem::yChanged,
                            &QQuickItem::widthChanged, &QQuickItem::heightChanged})
            connect(toast, signal, this, &MiniRecorderWindow::updateMask);
    }
    // Comes after m_view is set, so that the callback finds a window to mask.
    if (m_compositing)
        m_compositing->watch(this, [this](bool active) { setShapedToContent(!active); });
    return true;
}

void MiniRecorderWindow::setShapedToContent(bool shaped) {
    m_shaped = shaped;
    updateMask();
}

QPainterPath MiniRecorderWindow::contentShape() const {
    QPainterPath shape;
    const QQuickItem* root = m_view ? m_view->rootObject() : nullptr;
    if (!root)
        return shape;
    for (const QString& name : {QStringLiteral("capsule"), QStringLiteral("toast")}) {
        const auto* item = root->findChild<QQuickItem*>(name);
        if (!item || !item->isVisible())
            continue;
        // Scene coordinates are the window's own, which is what the mask is given in, however deep
        // the item is nested.
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // An item without a radius property reads as 0 and gets square corners.
        const qreal radius = item->property("radius").toReal();
        shape.addRoundedRect(box, radius, radius);
    }
    return shape;
}

void MiniRecorderWindow::updateMask() {
    // An empty region takes the mask off, so an empty outline also leaves the window uncut.
    if (m_view)
        m_view->setMask(m_shaped ? shapeMask(contentShape()) : QRegion());
}

QPoint MiniRecorderWindow::barOrigin() const {
    return m_view ? m_view->position() + QPoint(0, toastRoom) : QPoint();
}

void MiniRecorderWindow::showPanel() {
    if (!m_prefs.showMiniRecorder() || !create())
        return;
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    std::optional<QRect> primary;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        primary = screen->availableGeometry();
    // The last argument is where the bar is now, kept when there is no primary screen. On a free
    // area of 1920 × 1080 at the origin with nothing saved, the bar goes to (1608, 1008) and the
    // window to (1608, 982).
    const QPoint origin = mini::barOrigin(m_prefs.miniRecorderOrigin(), areas, primary, barOrigin());
    m_view->setPosition(origin - QPoint(0, toastRoom));
    // Asked at each show as well: a compositor may have come or gone unnoticed.
    setShapedToContent(m_compositing && !m_compositing->isActive());
    m_view->show();
    if (m_floating)
        m_floating->keepAboveEverywhere(m_view->winId());
}

void MiniRecorderWindow::hidePanel() {
    if (!m_view)
        return;
    // Saves the bar's corner, not the window's, since the bar is what must fit on a screen at the
    // next show.
    m_prefs.setMiniRecorderOrigin(mini::originText(barOrigin()));
    m_view->hide();
}

} // namespace talvo
