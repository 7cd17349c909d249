#include "ui/history/HistoryModel.h"

#include "model/AppState.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "model/LocalDays.h"
#include "model/Prefs.h"
#include "model/TextUnits.h"
#include "platform/FileManager.h"
#include "ui/history/ClipPlayer.h"
#include "ui/kit/Kit.h"
#include "ui/kit/RelativeDay.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace talvo {

namespace history {

namespace {

// A collapsed row shows two lines; this much text fills them at any window width, so a row of a very long
// dictation lays out no more than that.
constexpr qsizetype previewCharacters = 1200;

// Whether `at` starts a user-perceived character of `text` (the end counts).
bool atCharacterBoundary(const QString& text, qsizetype at) {
    if (at <= 0 || at >= text.size())
        return true;
    if (text::GraphemeCursor::isSimple(text[at]) && text::GraphemeCursor::isSimple(text[at - 1]))
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    return finder.isAtBoundary();
}

// Whether the folded `text` holds the folded `query` as whole characters: "cafe" is not found in "café"
// written with a combining accent, as it is not in the composed one.
bool containsFolded(const QString& text, const QString& query) {
    for (qsizetype at = text.indexOf(query); at >= 0; at = text.indexOf(query, at + 1)) {
        if (atCharacterBoundary(text, at) && atCharacterBoundary(text, at + query.size()))
            return true;
    }
    return false;
}

// The locale's short time without seconds: some locales (C among them) put seconds into it.
QString shortTime(const QTime& time, const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    format.remove(seconds);
    return locale.toString(time, format);
}

QString foldedQuery(const QString& query) {
    return text::foldForSearch(query.trimmed());
}

bool matchesFolded(const QString& foldedText, const std::optional<QString>& foldedApp, const QString& query) {
    if (query.isEmpty())
        return true;
    return containsFolded(foldedText, query) || (foldedApp && containsFolded(*foldedApp, query));
}

} // namespace

bool matches(const Dictation& dictation, const QString& query) {
    const QString folded = foldedQuery(query);
    std::optional<QString> app;
    if (dictation.appName)
        app = text::foldForSearch(*dictation.appName);
    return matchesFolded(text::foldForSearch(dictation.text), app, folded);
}

bool rawTextDiffers(const Dictation& dictation) {
    return dictation.rawText.trimmed() != dictation.text.trimmed();
}

QString detailsText(const Dictation& dictation, const QTimeZone& zone, const QLocale& locale) {
    QStringList parts;
    if (dictation.date.isValid())
        parts << shortTime(dictation.date.toTimeZone(zone).time(), locale);
    if (dictation.appName && !dictation.appName->isEmpty())
        parts << *dictation.appName;
    parts << QString::number(wordCount(dictation.text)) + QStringLiteral(" words");
    if (dictation.duration > 0)
        parts << timeLabel(dictation.duration);
    return parts.join(QStringLiteral(" · "));
}

QString dayTitle(const QDate& day, const QDate& today, const QLocale& locale) {
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return weekdayDayMonth(day, locale);
}

QString totalsText(qint64 words, qint64 dictations, const QLocale& locale) {
    return locale.toString(words) + (words == 1 ? QStringLiteral(" word · ") : QStringLiteral(" words · ")) +
           locale.toString(dictations) + (dictations == 1 ? QStringLiteral(" dictation") : QStringLiteral(" dictations"));
}

} // namespace history

// What a row shows of one dictation, made once while it is in the library.
struct HistoryModel::Entry {
    Dictation dictation;
    QString foldedText;
    std::optional<QString> foldedApp;
    QString preview;
    QString details;
    qint64 day = 0;
    /// The position in the list the rows are taken from; -1 once the dictation has left it (or changed).
    qsizetype order = -1;
    bool rawDiffers = false;
    // The clip's path, looked up when the row is first shown; empty: none.
    mutable std::optional<QString> clip;
};

namespace {

// Above this many separate runs of rows, one reset costs the list view less than the runs do; it is
// only reached by a search that changes most of a large list.
constexpr int maxRowRuns = 64;

} // namespace

HistoryModel::HistoryModel(Services services, QObject* parent)
    : QAbstractListModel(parent), m_services(std::move(services)) {
    connect(m_services.library, &Library::dictationsChanged, this, &HistoryModel::libraryChanged);
    connect(m_services.prefs, &Prefs::triggerChanged, this, &HistoryModel::emptyDescriptionChanged);
    connect(m_services.player, &ClipPlayer::playingIDChanged, this, &HistoryModel::playerChanged);
    // A clip that stays silent would look like a button that does nothing.
    connect(m_services.player, &ClipPlayer::failed, this,
            [this] { m_services.kit->toast()->show(QStringLiteral("This recording can't be played")); });
    connect(m_services.player, &ClipPlayer::progressChanged, this, [this] {
        if (const int row = rowOf(m_playing); row >= 0)
            emitRowChanged(row, {ProgressRole});
    });
    m_playing = m_services.player->playingID();
    m_today = LocalDays(m_services.clock->timeZone()).dayOf(m_services.clock->now());
    rebuildEntries(true);
    applyFilter();
    updateTotals();
    // "Today" becomes "Yesterday" at midnight, also while the page stays open.
    m_dayTimer.setSingleShot(true);
    m_dayTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_dayTimer, &QTimer::timeout, this, [this] {
        refreshDays();
        scheduleDayCheck();
    });
    scheduleDayCheck();
}

HistoryModel::~HistoryModel() = default;

void HistoryModel::rebuildEntries(bool all) {
    const QTimeZone zone = m_services.clock->timeZone();
    m_zone = zone.id();
    LocalDays days(zone);
    const QLocale locale;
    QHash<QUuid, std::shared_ptr<Entry>> byId;
    std::vector<std::shared_ptr<Entry>> entries;
    for (const auto& entry : m_entries)
        entry->order = -1; // set again below for the entries that stay
    const QList<Dictation>& dictations = m_services.library->dictations();
    entries.reserve(size_t(dictations.size()));
    byId.reserve(dictations.size());
    for (const Dictation& d : dictations) {
        std::shared_ptr<Entry> entry;
        if (!all) {
            // A dictation is never changed in place; one with the same id and fields is the same row.
            const auto it = m_byId.constFind(d.id);
            if (it != m_byId.cend() && (*it)->dictation == d) {
                entry = *it;
                entry->clip.reset(); // its clip may have gone with the change
            }
        }
        if (!entry) {
            entry = std::make_shared<Entry>();
            entry->dictation = d;
            entry->foldedText = text::foldForSearch(d.text);
            if (d.appName)
                entry->foldedApp = text::foldForSearch(*d.appName);
            entry->preview = text::leftGraphemes(d.text, history::previewCharacters);
            entry->details = history::detailsText(d, zone, locale);
            entry->day = days.dayOf(d.date);
            entry->rawDiffers = history::rawTextDiffers(d);
        }
        entries.push_back(entry);
        byId.insert(d.id, entry);
    }
    // The library writes its list newest first, but a file edited by hand or by an older program may
    // come in any order: the day cards still go newest day first, each day keeping the library's order.
    const auto newerDay = [](const std::shared_ptr<Entry>& a, const std::shared_ptr<Entry>& b) {
        return a->day > b->day;
    };
    if (!std::is_sorted(entries.begin(), entries.end(), newerDay))
        std::stable_sort(entries.begin(), entries.end(), newerDay);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i]->order = qsizetype(i);
    m_entries = std::move(entries);
    m_byId = std::move(byId);
}

void HistoryModel::libraryChanged() {
    rebuildEntries(false);
    applyFilter();
    updateTotals();
}

void HistoryModel::setQuery(const QString& query) {
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
    const QString folded = history::foldedQuery(query);
    if (folded == m_folded)
        return;
    m_folded = folded;
    applyFilter();
}

void HistoryModel::applyFilter() {
    std::vector<std::shared_ptr<Entry>> next;
    next.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        if (history::matchesFolded(entry->foldedText, entry->foldedApp, m_folded))
            next.push_back(entry);
    }
    setRows(std::move(next));
}

void HistoryModel::setRows(std::vector<std::shared_ptr<Entry>> next) {
    // The library never reorders dictations, the days keep theirs and the search keeps their order: the
    // rows that stay keep their order, so the difference is runs of removed and inserted rows, found by
    // walking both lists by position (an old row whose dictation left the library goes).
    enum class Step { keep, remove, insert };
    struct Run {
        Step step;
        int count;
    };
    std::vector<Run> runs;
    const auto add = [&runs](Step step) {
        if (!runs.empty() && runs.back().step == step)
            ++runs.back().count;
        else
            runs.push_back({step, 1});
    };
    bool ordered = true;
    int changes = 0;
    qsizetype lastKept = -1;
    for (size_t i = 0, j = 0; ordered && changes <= maxRowRuns && (i < m_rows.size() || j < next.size());) {
        const Entry* old = i < m_rows.size() ? m_rows[i].entry.get() : nullptr;
        const Entry* now = j < next.size() ? next[j].get() : nullptr;
        const Step step = old && (old->order < 0 || !now || old->order < now->order) ? Step::remove
                          : !old || now->order < old->order                          ? Step::insert
                                                                                      : Step::keep;
        if (step != Step::insert && old->order >= 0) {
            ordered = old->order > lastKept;
            lastKept = old->order;
        }
        if (step != Step::keep && (runs.empty() || runs.back().step != step))
            ++changes;
        add(step);
        i += step == Step::insert ? 0 : 1;
        j += step == Step::remove ? 0 : 1;
    }

    if (!ordered || changes > maxRowRuns) {
        replaceRows(std::move(next));
        return;
    }

    int row = 0;
    size_t j = 0;
    for (const Run& run : runs) {
        switch (run.step) {
        case Step::keep:
            row += run.count;
            j += size_t(run.count);
            break;
        case Step::remove:
            beginRemoveRows({}, row, row + run.count - 1);
            m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + run.count);
            endRemoveRows();
            break;
        case Step::insert: {
            beginInsertRows({}, row, row + run.count - 1);
            std::vector<Row> inserted;
            inserted.reserve(size_t(run.count));
            for (size_t k = j; k < j + size_t(run.count); ++k)
                inserted.push_back(Row{next[k]});
            m_rows.insert(m_rows.begin() + row, inserted.begin(), inserted.end());
            endInsertRows();
            row += run.count;
            j += size_t(run.count);
            break;
        }
        }
    }
    updateSections(true);
}

void HistoryModel::replaceRows(std::vector<std::shared_ptr<Entry>> next) {
    // Most rows changed: the rows in place take their new dictations and only the difference in length
    // is inserted or removed at the end. A reset would cost more: the list view makes every visible row
    // anew after one, as items of rows that left the model cannot be reused.
    std::vector<Row> rows;
    rows.reserve(next.size());
    for (auto& e : next)
        rows.push_back(Row{std::move(e)});
    std::swap(rows, m_rows);
    updateSections(false);
    std::swap(rows, m_rows); // `rows` holds the new rows now, with their days
    const int before = int(m_rows.size());
    const int after = int(rows.size());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_rows.resize(size_t(after));
        endRemoveRows();
        m_rows = std::move(rows);
        if (after > 0)
            emit dataChanged(index(0), index(after - 1));
    } else {
        m_rows.assign(rows.begin(), rows.begin() + before);
        if (before > 0)
            emit dataChanged(index(0), index(before - 1));
        if (after > before) {
            beginInsertRows({}, before, after - 1);
            m_rows = std::move(rows);
            endInsertRows();
        }
    }
    ++m_replacements;
    emit rowsReplaced();
}

void HistoryModel::updateSections(bool notify) {
    // Day titles depend on today; made once per day shown.
    const QDate today = LocalDays::date(m_today);
    const QLocale locale;
    int changedFrom = -1;
    const auto flush = [&](int upTo) {
        if (changedFrom >= 0 && notify)
            emit dataChanged(index(changedFrom), index(upTo - 1),
                             {DayTitleRole, DayCountRole, FirstOfDayRole, LastOfDayRole});
        changedFrom = -1;
    };
    const int n = int(m_rows.size());
    for (int start = 0; start < n;) {
        const qint64 day = m_rows[size_t(start)].entry->day;
        int end = start + 1;
        while (end < n && m_rows[size_t(end)].entry->day == day)
            ++end;
        if (!m_titles.contains(day))
            m_titles.insert(day, history::dayTitle(LocalDays::date(day), today, locale));
        for (int r = start; r < end; ++r) {
            Row& row = m_rows[size_t(r)];
            const Row updated{row.entry, end - start, r == start, r == end - 1};
            const bool changed =
                updated.dayCount != row.dayCount || updated.first != row.first || updated.last != row.last;
            row = updated;
            if (changed && changedFrom < 0)
                changedFrom = r;
            else if (!changed)
                flush(r);
        }
        start = end;
    }
    flush(n);
}

void HistoryModel::updateTotals() {
    const QString totals = history::totalsText(m_services.library->totalWords(),
                                               m_services.library->dictations().size());
    if (totals == m_totals)
        return;
    m_totals = totals;
    emit totalsChanged();
}

bool HistoryModel::libraryEmpty() const { return m_services.library->dictations().isEmpty(); }

QString HistoryModel::emptyDescription() const {
    return QStringLiteral("Hold ") + m_services.prefs->triggerName() +
           QStringLiteral(" in any app and start talking.");
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    const Entry& e = *row.entry;
    const Dictation& d = e.dictation;
    switch (role) {
    case IdRole:
        return d.id;
    case PreviewRole:
        return e.preview;
    case TextRole:
    case Qt::DisplayRole:
        return d.text;
    case RawTextRole:
        return d.rawText;
    case RawDiffersRole:
        return e.rawDiffers;
    case DetailsRole:
        return e.details;
    case IconIdRole:
        return d.bundleID.value_or(QString());
    case HasAudioRole:
        return clipOf(e).has_value();
    case DayTitleRole:
        return m_titles.value(e.day);
    case DayCountRole:
        return row.dayCount;
    case FirstOfDayRole:
        return row.first;
    case LastOfDayRole:
        return row.last;
    case ExpandedRole:
        return !m_expanded.isNull() && d.id == m_expanded;
    case PlayingRole:
        return !m_playing.isNull() && d.id == m_playing;
    case ProgressRole:
        return !m_playing.isNull() && d.id == m_playing ? m_services.player->progress() : 0.0;
    }
    return {};
}

QHash<int, QByteArray> HistoryModel::roleNames() const {
    return {
        {IdRole, "dictationId"},   {PreviewRole, "preview"},     {TextRole, "text"},
        {RawTextRole, "rawText"},  {RawDiffersRole, "rawDiffers"}, {DetailsRole, "details"},
        {IconIdRole, "iconId"},    {HasAudioRole, "hasAudio"},   {DayTitleRole, "dayTitle"},
        {DayCountRole, "dayCount"}, {FirstOfDayRole, "firstOfDay"}, {LastOfDayRole, "lastOfDay"},
        {ExpandedRole, "expanded"}, {PlayingRole, "playing"},    {ProgressRole, "progress"},
    };
}

int HistoryModel::rowOf(const QUuid& id) const {
    if (id.isNull())
        return -1;
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].entry->dictation.id == id)
            return int(r);
    return -1;
}

QUuid HistoryModel::idAt(int row) const {
    const Entry* e = entryAt(row);
    return e ? e->dictation.id : QUuid();
}

const HistoryModel::Entry* HistoryModel::entryAt(int row) const {
    if (row < 0 || size_t(row) >= m_rows.size())
        return nullptr;
    return m_rows[size_t(row)].entry.get();
}

std::optional<QString> HistoryModel::clipOf(const Entry& entry) const {
    if (!entry.clip)
        entry.clip = m_services.library->audioFilePath(entry.dictation).value_or(QString());
    if (entry.clip->isEmpty())
        return std::nullopt;
    return *entry.clip;
}

void HistoryModel::emitRowChanged(int row, const QList<int>& roles) {
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

void HistoryModel::pageShown() {
    setQuery(QString());
    toggleID(QUuid()); // collapses the expanded row, if any
    // Clips may have come or gone while the page was away.
    for (const auto& e : m_entries)
        e->clip.reset();
    refreshDays();
}

void HistoryModel::refreshDays() {
    const QTimeZone zone = m_services.clock->timeZone();
    const qint64 today = LocalDays(zone).dayOf(m_services.clock->now());
    const bool zoneChanged = zone.id() != m_zone;
    if (today == m_today && !zoneChanged)
        return;
    m_today = today;
    m_titles.clear();
    if (zoneChanged) {
        // Times and days of every row move with the zone.
        beginResetModel();
        rebuildEntries(true);
        m_rows.clear();
        for (const auto& e : m_entries)
            m_rows.push_back(Row{e});
        updateSections(true);
        endResetModel();
        ++m_resets;
        return;
    }
    updateSections(true);
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {DayTitleRole});
}

void HistoryModel::scheduleDayCheck() {
    const QDateTime now = m_services.clock->now();
    LocalDays days(m_services.clock->timeZone());
    const qint64 untilMidnight = now.msecsTo(days.startOf(days.dayOf(now) + 1));
    // The wall clock may jump (a suspended computer, a new time zone): look again within the hour.
    constexpr qint64 hour = 3600 * 1000;
    m_dayTimer.start(int(std::clamp<qint64>(untilMidnight + 1, 1, hour)));
}

int HistoryModel::revealFocused() {
    const QUuid focused = m_services.appState->focusedDictation();
    if (focused.isNull())
        return -1;
    if (m_expanded != focused)
        toggleID(focused);
    m_services.appState->setFocusedDictation(QUuid());
    return rowOf(focused);
}

void HistoryModel::toggle(int row) {
    const Entry* e = entryAt(row);
    if (e)
        toggleID(e->dictation.id);
}

void HistoryModel::toggleID(const QUuid& id) {
    const QUuid before = m_expanded;
    m_expanded = (id == m_expanded) ? QUuid() : id;
    if (m_expanded == before)
        return;
    if (const int row = rowOf(before); row >= 0)
        emitRowChanged(row, {ExpandedRole});
    if (const int row = rowOf(m_expanded); row >= 0)
        emitRowChanged(row, {ExpandedRole});
    emit expandedIDChanged();
}

void HistoryModel::togglePlayback(int row) {
    const Entry* e = entryAt(row);
    if (!e)
        return;
    e->clip.reset(); // looked up again at the moment of the click
    const auto clip = clipOf(*e);
    if (!clip) {
        emitRowChanged(row, {HasAudioRole});
        return;
    }
    m_services.player->toggle(e->dictation.id, *clip);
}

void HistoryModel::copyText(int row) {
    if (const Entry* e = entryAt(row))
        m_services.kit->copy(e->dictation.text, QStringLiteral("Copied"));
}

void HistoryModel::copyOriginal(int row) {
    if (const Entry* e = entryAt(row))
        m_services.kit->copy(e->dictation.rawText, QStringLiteral("Original copied"));
}

void HistoryModel::showInFileManager(int row) {
    const Entry* e = entryAt(row);
    if (!e)
        return;
    if (const auto clip = clipOf(*e))
        m_services.fileManager->showItem(*clip);
}

void HistoryModel::remove(int row) {
    if (const Entry* e = entryAt(row))
        m_services.library->deleteDictations({e->dictation.id});
}

void HistoryModel::clearAll() { m_services.library->clearDictations(); }

void HistoryModel::playerChanged() {
    const QUuid before = m_playing;
    m_playing = m_services.player->playingID();
    if (const int row = rowOf(before); row >= 0)
        emitRowChanged(row, {PlayingRole, ProgressRole});
    if (const int row = rowOf(m_playing); row >= 0)
        emitRowChanged(row, {PlayingRole, ProgressRole});
}

} // namespace talvo
