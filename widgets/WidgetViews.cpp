/*
 * Turns a statistics record into the texts, buttons and bar heights that the QML views bind to,
 * worked out from the record on each read. Data comes in through setStats, which stores the
 * record, lets the subclass react in update and then signals the change. Clicks go out through
 * open to the opener, and a failure raises a notice that a timer clears. QuickRecordView also
 * ticks once a second, because its elapsed time changes while the record does not.
 */
#include "widgets/WidgetViews.h"

#include "ui/kit/Theme.h"

#include <QLocale>

#include <algorithm>

namespace talvo {

QUrl appURL(const QString& action) {
    // StrictMode makes malformed text invalid where the default mode would try to repair it, so
    // the fallback is reached.
    const QUrl url(QStringLiteral("talvo://") + action, QUrl::StrictMode);
    return url.isValid() ? url : QUrl(QStringLiteral("talvo://open"));
}

WidgetView::WidgetView(Opener opener, QObject* parent) : QObject(parent), m_opener(std::move(opener)) {
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(noticeTime);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        emit noticeChanged();
    });
}

void WidgetView::setStats(const SharedStats& stats) {
    m_stats = stats;
    // Runs before the signal, so QuickRecordView's tick already matches the new record when
    // statsChanged arrives.
    update();
    emit statsChanged();
}

void WidgetView::open(const QUrl& url) {
    // An empty opener counts as a failure; calling an empty std::function would throw.
    if (m_opener && m_opener(url))
        return;
    m_notice = QStringLiteral("Talvo didn't respond");
    // Starting a running timer restarts it, so after repeated failures the notice stays the full
    // three seconds from the last one.
    m_noticeTimer.start();
    emit noticeChanged();
}

QString TodayView::wordsText() const {
    return QLocale().toString(stats().wordsToday);
}

QString TodayView::footerText() const {
    return QString::number(stats().minutesSaved) + QStringLiteral(" min saved in total");
}

RecordingView::RecordingView(Opener opener, const Clock& clock, QObject* parent)
    : WidgetView(std::move(opener), parent), m_clock(clock) {}

QVariantList RecordingView::buttons() const {
    QVariantList list;
    for (const RecordButton& b : buttonList())
        list << QVariant::fromValue(b);
    return list;
}

QuickRecordView::QuickRecordView(Opener opener, const Clock& clock, QObject* parent)
    : RecordingView(std::move(opener), clock, parent) {
    m_tick.setInterval(1000);
    // The tick only asks for a new read. elapsedText takes the time from the clock, so late ticks
    // add no error.
    connect(&m_tick, &QTimer::timeout, this, &QuickRecordView::elapsedChanged);
}

QList<RecordButton> QuickRecordView::buttonList() const {
    // No buttons while recording: the view then has recordingText and stopURL to work with.
    if (recording())
        return {};
    return {{QStringLiteral("Voice Note"), QStringLiteral("mic.fill"), widgetTint, appURL(QStringLiteral("note"))},
            {QStringLiteral("Meeting"), QStringLiteral("person.2.fill"), Theme::systemOrange,
             appURL(QStringLiteral("meeting"))}};
}

QString QuickRecordView::recordingText() const {
    if (!recording())
        return {};
    // Any kind other than "meeting" reads as a note.
    return *stats().recordingKind == u"meeting" ? QStringLiteral("Recording meeting")
                                                : QStringLiteral("Recording note");
}

QString QuickRecordView::elapsedText() const {
    if (!showsTimer())
        return {};
    // A start in the future (a clock set back) reads as 0:00 rather than a negative time.
    const qint64 seconds = std::max<qint64>(0, stats().recordingStarted->secsTo(clock().now()));
    // 3725 seconds give h = 1, m = 62 % 60 = 2 and s = 5, shown as "1:02:05". Minutes are padded
    // only when hours precede them, so 5 seconds read "0:05".
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(h > 0 ? QStringLiteral("%1").arg(m, 2, 10, QChar(u'0'))
                                                           : QString::number(m))
                             .arg(s, 2, 10, QChar(u'0'));
    return h > 0 ? QString::number(h) + u':' + mmss : mmss;
}

void QuickRecordView::update() {
    // Nothing ticks unless a running time is on screen.
    if (showsTimer())
        m_tick.start();
    else
        m_tick.stop();
    // Sent after a stop too, so that the old time gives way to an empty text.
    emit elapsedChanged();
}

QList<RecordButton> WeekView::buttonList() const {
    if (recording())
        return {{QStringLiteral("Stop"), QStringLiteral("stop.fill"), Theme::systemRed,
                 appURL(QStringLiteral("stop"))}};
    return {{QStringLiteral("Note"), QStringLiteral("mic.fill"), widgetTint, appURL(QStringLiteral("note"))},
            {QStringLiteral("Meeting"), QStringLiteral("person.2.fill"), Theme::systemOrange,
             appURL(QStringLiteral("meeting"))}};
}

QString WeekView::wordsText() const {
    return QLocale().toString(stats().wordsToday);
}

QList<double> WeekView::barHeights() const {
    const QList<qint64>& week = stats().lastWeek;
    // The busiest day sets the scale, and the floor of 1 avoids dividing by zero in a week without
    // words. Days of 0, 50 and 200 words give 3 (the stub), 50 * 30 / 200 = 7.5 and 30.
    const double scale = std::max<double>(1, week.isEmpty() ? 1 : double(*std::max_element(week.begin(), week.end())));
    QList<double> heights;
    heights.reserve(week.size());
    // Negative days draw as the stub; nothing grows past the chart.
    for (qint64 v : week)
        heights << std::clamp(double(v) * chartHeight / scale, minimumBar, chartHeight);
    return heights;
}

} // namespace talvo
