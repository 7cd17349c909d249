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
#include <QSet>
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
    connect(m_services.player, &ClipPlayer::progressChanged, this, [this] {
        if (const int row = rowOf(m_playing); row >= 0)
            emitRowChanged(row, {ProgressRole});
    });
    m_playing = m_services.player->playingID();
    m_today = LocalDays(m_services.clock->timeZone()).dayOf(m_services.clock->now());
    rebuildEntries(true);
    applyFilter();
    updateTotals();
}

HistoryModel::~HistoryModel() = default;

void HistoryModel::rebuildEntries(bool all) {
    const QTimeZone zone = m_services.clock->timeZone();
    m_zone = zone.id();
    LocalDays days(zone);
    const QLocale locale;
    QHash<QUuid, std::shared_ptr<Entry>> byId;
    std::vector<std::shared_ptr<Entry>> entries;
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
    // The library never reorders dictations, and the search keeps their order: the rows that stay keep
    // their order, so the difference is runs of removed and inserted rows. Find them first.
    QSet<QUuid> nextIds;
    nextIds.reserve(qsizetype(next.size()));
    for (const auto& e : next)
        nextIds.insert(e->dictation.id);
    QSet<QUuid> oldIds;
    oldIds.reserve(qsizetype(m_rows.size()));
    for (const Row& r : m_rows)
        oldIds.insert(r.entry->dictation.id);

    bool sameOrder = true;
    int runs = 0;
    {
        size_t i = 0, j = 0;
        bool inRemove = false, inInsert = false;
        while (i < m_rows.size() || j < next.size()) {
            const bool oldGone = i < m_rows.size() && !nextIds.contains(m_rows[i].entry->dictation.id);
            const bool newCame = j < next.size() && !oldIds.contains(next[j]->dictation.id);
            if (oldGone) {
                runs += inRemove ? 0 : 1;
                inRemove = true;
                inInsert = false;
                ++i;
            } else if (newCame) {
                runs += inInsert ? 0 : 1;
                inInsert = true;
                inRemove = false;
                ++j;
            } else if (i < m_rows.size() && j < next.size() &&
                       m_rows[i].entry->dictation.id == next[j]->dictation.id) {
                inRemove = inInsert = false;
                ++i;
                ++j;
            } else {
                sameOrder = false;
                break;
            }
        }
    }

    if (!sameOrder || runs > maxRowRuns) {
        beginResetModel();
        m_rows.clear();
        m_rows.reserve(next.size());
        for (auto& e : next)
            m_rows.push_back(Row{std::move(e)});
        updateSections();
        endResetModel();
        ++m_resets;
        return;
    }

    size_t j = 0;
    int i = 0;
    while (size_t(i) < m_rows.size() || j < next.size()) {
        if (size_t(i) < m_rows.size() && !nextIds.contains(m_rows[size_t(i)].entry->dictation.id)) {
            int end = i;
            while (size_t(end) < m_rows.size() && !nextIds.contains(m_rows[size_t(end)].entry->dictation.id))
                ++end;
            beginRemoveRows({}, i, end - 1);
            m_rows.erase(m_rows.begin() + i, m_rows.begin() + end);
            endRemoveRows();
        } else if (j < next.size() && !oldIds.contains(next[j]->dictation.id)) {
            size_t end = j;
            while (end < next.size() && !oldIds.contains(next[end]->dictation.id))
                ++end;
            const int count = int(end - j);
            beginInsertRows({}, i, i + count - 1);
            std::vector<Row> inserted;
            for (size_t k = j; k < end; ++k)
                inserted.push_back(Row{next[k]});
            m_rows.insert(m_rows.begin() + i, inserted.begin(), inserted.end());
            endInsertRows();
            i += count;
            j = end;
        } else {
            m_rows[size_t(i)].entry = next[j];
            ++i;
            ++j;
        }
    }
    updateSections();
}

void HistoryModel::updateSections() {
    // Day titles depend on today; made once per day shown.
    const QDate today = LocalDays::date(m_today);
    const QLocale locale;
    int changedFrom = -1;
    const auto flush = [&](int upTo) {
        if (changedFrom >= 0)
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
    return QStringLiteral("Hold ") + keyName(m_services.prefs->trigger()) +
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
        entry.clip = m_services.library->audioURL(entry.dictation).value_or(QString());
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
    const QTimeZone zone = m_services.clock->timeZone();
    const qint64 today = LocalDays(zone).dayOf(m_services.clock->now());
    const bool zoneChanged = zone.id() != m_zone;
    if (today == m_today && !zoneChanged) {
        // Clips may have come or gone while the page was away.
        for (const auto& e : m_entries)
            e->clip.reset();
        return;
    }
    m_today = today;
    m_titles.clear();
    if (zoneChanged) {
        // Times and days of every row move with the zone.
        beginResetModel();
        rebuildEntries(true);
        m_rows.clear();
        for (const auto& e : m_entries)
            m_rows.push_back(Row{e});
        updateSections();
        endResetModel();
        return;
    }
    updateSections();
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {DayTitleRole, HasAudioRole});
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
