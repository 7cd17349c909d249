/*
 * Gathers the figures of the overview page from the library, the clock and the trigger settings
 * and hands them to QML as finished strings and maps, leaving the wording to the overview
 * functions. The constructor builds the child models, connects the change signals to recompute()
 * and runs it once, so the properties are filled from the start. recompute() rewrites the hero
 * texts and the cards together and then emits a single changed(). refresh() goes through it only
 * when the local hour differs from the one stored in m_computedHour.
 */
#include "ui/overview/OverviewModel.h"

#include "model/AppState.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "recordings/Recorder.h"
#include "ui/overview/OverviewTexts.h"

#include <QVariantMap>

namespace talvo {

namespace {

// Two full weeks, so that recompute() can set the last seven days against the first seven.
constexpr int chartDays = 14;
// Turns words into the typing minutes they replace: 400 words count as 10 minutes saved.
constexpr double typingWordsPerMinute = 40.0;

QVariantList numbers(const QList<qint64>& values) {
    QVariantList out;
    out.reserve(values.size());
    for (qint64 v : values)
        out << v;
    return out;
}

// `series` and `days` are matched by index. If `days` is shorter, value() gives an invalid date
// and the caption is the unit alone. A missing delta is passed on as 0, which has the same empty
// deltaText as a real 0.
QVariantMap card(const QString& kind, const QString& title, const QString& icon, const QString& tint,
                 const QString& value, std::optional<int> delta, const QList<qint64>& series,
                 const QList<QDateTime>& days, const QString& unit, const QString& section) {
    QVariantList dayValues, dayCaptions;
    const QLocale locale;
    for (qsizetype i = 0; i < series.size(); ++i) {
        dayValues << locale.toString(series[i]);
        dayCaptions << overview::dayCaption(unit, days.value(i), locale);
    }
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("title"), title},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("tint"), tint},
            {QStringLiteral("value"), value},
            {QStringLiteral("delta"), delta.value_or(0)},
            {QStringLiteral("deltaText"), overview::deltaText(delta)},
            {QStringLiteral("series"), numbers(series)},
            {QStringLiteral("top"), overview::sparklineTop(series)},
            {QStringLiteral("dayValues"), dayValues},
            {QStringLiteral("dayCaptions"), dayCaptions},
            {QStringLiteral("section"), section}};
}

} // namespace

OverviewModel::OverviewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    CardModel::Services cards{m_services.library, m_services.appState, m_services.recorder, m_services.clock,
                              m_services.icons, m_services.chooseFilesToTranscribe};
    m_tiles = new ActionTilesModel(*m_services.recorder, *m_services.appState, m_services.chooseFilesToTranscribe,
                                   this);
    m_meetings = new CardModel(CardModel::Kind::meetings, cards, this);
    m_notes = new CardModel(CardModel::Kind::notes, cards, this);
    m_files = new CardModel(CardModel::Kind::files, cards, this);
    m_history = new CardModel(CardModel::Kind::history, cards, this);
    if (m_services.models)
        m_banner = new ModelBannerModel(*m_services.models, this);
    // Must be set before the recompute() below, which calls fullName: calling an empty
    // std::function throws.
    if (!m_services.fullName)
        m_services.fullName = &overview::fullUserName;

    connect(m_services.library, &Library::dictationsChanged, this, &OverviewModel::recompute);
    connect(m_services.library, &Library::recordingsChanged, this, &OverviewModel::recompute);
    connect(m_services.prefs, &Prefs::triggerChanged, this, &OverviewModel::recompute);
    connect(m_services.prefs, &Prefs::handsFreeDoubleTapChanged, this, &OverviewModel::recompute);
    recompute();
}

namespace {

// Drops the minutes but keeps the date: 14:05 and 14:59 both become 14:00, while 14:20 on the next
// day differs.
QDateTime hourOf(const QDateTime& local) {
    return QDateTime(local.date(), QTime(local.time().hour(), 0), local.timeZone());
}

} // namespace

void OverviewModel::refresh() {
    // The hour is taken in the clock's current zone, as in recompute(). Comparing hours is fine
    // enough because the greeting turns at 12 and 17 and the date at midnight, all on a full hour.
    const QDateTime now = m_services.clock->now().toTimeZone(m_services.clock->timeZone());
    if (hourOf(now) != m_computedHour)
        recompute();
}

void OverviewModel::recompute() {
    ++m_computations;
    const Library& library = *m_services.library;
    const Prefs& prefs = *m_services.prefs;
    // Read once, so that the date line, the greeting and the stored hour describe the same moment.
    const QDateTime now = m_services.clock->now().toTimeZone(m_services.clock->timeZone());
    m_computedHour = hourOf(now);

    const qint64 words = library.wordsToday();
    const qint64 streak = library.streak();
    m_dateLine = overview::dateLine(now.date());
    m_greeting = overview::greetingText(now.time().hour(), m_services.fullName());
    m_subtitle = overview::heroSubtitle(words, streak, prefs.triggerName());
    m_hints.clear();
    for (const auto& hint : overview::heroHints(prefs.triggerName(), prefs.handsFreeDoubleTap()))
        m_hints << QVariantMap{{QStringLiteral("label"), hint.label}, {QStringLiteral("key"), hint.key}};

    // The sums below rely on the order of this list: oldest day first, today last.
    const QList<DayCount> byDay = library.wordsByDay(chartDays);
    QList<qint64> counts;
    QList<QDateTime> days;
    for (const DayCount& d : byDay) {
        counts << d.words;
        days << d.day;
    }
    const qsizetype n = counts.size();
    qint64 thisWeek = 0, lastWeek = 0, beforeToday = 0;
    // With 14 entries, indexes 7 to 13 make up this week and 0 to 6 the last one.
    for (qsizetype i = 0; i < n; ++i) {
        if (i >= n - 7)
            thisWeek += counts[i];
        if (i < 7)
            lastWeek += counts[i];
        // Today is kept out of its own baseline: 1300 words on the earlier days give 100 a day, so
        // 150 words today show as 50% up.
        if (i < n - 1)
            beforeToday += counts[i];
    }
    // Always over 13 days, however many the list has, so a young library is not flattered.
    const double baseline = double(beforeToday) / 13.0;
    QList<qint64> savedSeries;
    QList<QDateTime> savedDays;
    // The lower bound of 0 keeps the index from going negative when the list has fewer than seven
    // days.
    for (qsizetype i = std::max<qsizetype>(0, n - 7); i < n; ++i) {
        // Each day is cut to whole minutes, while the card's value divides the week's sum, so the
        // days need not add up to it: 30 words on each of seven days chart as 0, yet the card says
        // 5m.
        savedSeries << qint64(double(counts[i]) / typingWordsPerMinute);
        savedDays << days[i];
    }
    // Sums the whole library, not just the charted days. A negative duration counts as 0, so it
    // cannot lower the total.
    double recordedSeconds = 0;
    for (const Recording& r : library.recordings())
        recordedSeconds += std::max(0.0, r.duration);

    // The audio card captions its own series with the days of the word counts, so both library
    // calls take chartDays and must return the same days in the same order. The streak and audio
    // cards have no delta and therefore no trend text.
    m_stats = {
        card(QStringLiteral("stat"), QStringLiteral("Words today"), QStringLiteral("text.alignleft"),
             QStringLiteral("tintBlue"), overview::wordsValue(words), overview::percentDelta(double(words), baseline),
             counts, days, QStringLiteral("words"), QStringLiteral("history")),
        card(QStringLiteral("stat"), QStringLiteral("Time saved this week"), QStringLiteral("clock.fill"),
             QStringLiteral("tintGreen"), overview::minutesLabel(double(thisWeek) / typingWordsPerMinute),
             overview::percentDelta(double(thisWeek), double(lastWeek)), savedSeries, savedDays,
             QStringLiteral("min saved"), QStringLiteral("history")),
        card(QStringLiteral("streak"), QStringLiteral("Streak"), QStringLiteral("flame.fill"),
             QStringLiteral("systemOrange"), overview::streakText(streak), std::nullopt, counts, days,
             QStringLiteral("words"), QStringLiteral("history")),
        card(QStringLiteral("stat"), QStringLiteral("Audio transcribed"), QStringLiteral("waveform"),
             QStringLiteral("tintPurple"), overview::minutesLabel(recordedSeconds / 60.0), std::nullopt,
             library.recordingMinutesByDay(chartDays), days, QStringLiteral("min"), QStringLiteral("meetings")),
    };
    // Comes last because one signal notifies for all the computed properties: a handler may read
    // any of them and must not find old values beside new ones.
    emit changed();
}

// A name that sidebarItemFromRaw() does not know leaves the current section as it is.
void OverviewModel::openSection(const QString& section) {
    if (const auto item = sidebarItemFromRaw(section))
        m_services.appState->setSidebar(*item);
}

// Turns the empty optional into -1 for QML; real indexes start at 0, so the two cannot be
// confused.
int OverviewModel::hoverIndex(double x, double width, int count) const {
    return overview::sparklineHoverIndex(x, width, count).value_or(-1);
}

} // namespace talvo
