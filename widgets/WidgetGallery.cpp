/*
 * Draws each kind of widget in four states, then the unanswered-link notice and the chooser, and
 * passes each picture with its name to `save`. The windows are built by the same functions the
 * running program uses, over a stopped clock. Each picture needs its window shown briefly while
 * events run, so a GUI application must exist. Engine and view-models are declared before the
 * windows that use them and so are destroyed after them.
 */
#include "widgets/WidgetGallery.h"

#include "widgets/OrvikProvider.h"
#include "widgets/WidgetContent.h"
#include "widgets/WidgetKinds.h"

#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QQmlEngine>
#include <QQuickView>

namespace talvo {

namespace {

/// A clock stopped at one moment, so a running timer reads the same in every picture.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    QTimeZone timeZone() const override { return QTimeZone::utc(); }

private:
    QDateTime m_now;
};

QImage grab(QQuickView& window) {
    window.show();
    // Let the root item take the window's size before the frame is taken.
    QEventLoop settle;
    // The local loop runs for 150 ms, so pending resize and paint events are handled; grabbing
    // straight after show() could catch the item at its old size.
    QTimer::singleShot(150, &settle, &QEventLoop::quit);
    settle.exec();
    QImage image = window.grabWindow();
    window.hide();
    return image;
}

/// The widget's picture as it shows on the desktop: the mask's corners cut away.
QImage grabMasked(QQuickView& window) {
    const QImage shot = grab(window);
    // The format needs an alpha channel, or the cut corners could not stay transparent.
    QImage out(shot.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // grabWindow returns the full rectangle without regard to the window's mask, so the mask is
    // applied again here as a clip.
    painter.setClipRegion(window.mask());
    painter.drawImage(0, 0, shot);
    return out;
}

} // namespace

void renderWidgetGallery(const std::function<void(const QImage&, const QString&)>& save) {
    const FixedClock clock(QDateTime(QDate(2026, 3, 10), QTime(15, 30), Qt::UTC));
    QQmlEngine engine;
    prepareWidgetEngine(engine);

    SharedStats meeting = OrvikProvider::sampleStats();
    meeting.recordingKind = QStringLiteral("meeting");
    // 3725 seconds are 1 h 2 min 5 s, so at the stopped 15:30:00 the meeting began at 14:27:55 and
    // its duration has hours, minutes and seconds to show.
    meeting.recordingStarted = clock.now().addSecs(-3725);
    SharedStats large = OrvikProvider::sampleStats();
    large.wordsToday = 123456;
    large.streak = 128;
    large.minutesSaved = 20934;
    // The last of the seven days repeats wordsToday, as it does in the sample numbers, so the
    // today and week widgets agree.
    large.lastWeek = {98000, 120000, 40000, 0, 111000, 87000, 123456};
    const QList<std::pair<QString, SharedStats>> states{
        {QStringLiteral("sample"), OrvikProvider::sampleStats()},
        {QStringLiteral("zeros"), OrvikProvider::emptyStats()},
        {QStringLiteral("meeting"), meeting},
        {QStringLiteral("123456-words"), large},
    };
    for (const WidgetKind& kind : WidgetKind::all()) {
        for (const auto& [state, stats] : states) {
            auto view = makeWidgetView(kind.kind, nullptr, clock);
            view->setStats(stats);
            auto window = makeWidgetWindow(engine, kind.kind, *view);
            // mid(5) drops the leading "Orvik": "OrvikToday" in the state "zeros" is saved as
            // "widget-today-zeros".
            save(grabMasked(*window), QStringLiteral("widget-") + kind.kind.mid(5).toLower() + u'-' + state);
        }
    }
    // The notice of a URL nobody opened.
    {
        auto view = makeWidgetView(QStringLiteral("OrvikQuickRecord"), [](const QUrl&) { return false; }, clock);
        view->setStats(OrvikProvider::sampleStats());
        // Opened before the window is made, so the refusal is already in the view-model when the
        // picture is taken.
        view->open(appURL(QStringLiteral("note")));
        auto window = makeWidgetWindow(engine, QStringLiteral("OrvikQuickRecord"), *view);
        save(grabMasked(*window), QStringLiteral("widget-quickrecord-no-response"));
    }
    // Declared ahead of the chooser, whose rows point into it.
    std::vector<std::unique_ptr<WidgetView>> previews;
    auto chooser = makeChooserWindow(engine, chooserKinds(clock, previews));
    save(grab(*chooser), QStringLiteral("widget-chooser"));
}

} // namespace talvo
