/*
 * Turns the library's recordings of one kind into list rows in two stages: refresh() builds an
 * entry per recording and the full order, then filtered() picks the matching ids and applyRows()
 * changes the shown rows into them step by step. setQuery() enters at the second stage and leaves
 * the entries as they are. data() reads what a row shows from m_entries by the row's id, so an
 * entry has to be in place before its row is inserted.
 */
#include "ui/recordings/RecordingsModel.h"

#include "model/Clock.h"
#include "model/Library.h"
#include "model/TextUnits.h"
#include "ui/recordings/DayGrouping.h"
#include "ui/recordings/RecordingTexts.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace talvo {

namespace {

// Stands between a section's first moment and its title, as in "1700000000000", U+001F, "Today".
// The number keeps two days apart even if their titles read the same.
constexpr QChar sectionSeparator(0x1F);

QString badgeName(recordings::Badge badge) {
    switch (badge) {
    case recordings::Badge::recording:
        return QStringLiteral("recording");
    case recordings::Badge::spinner:
        return QStringLiteral("spinner");
    case recordings::Badge::percent:
        return QStringLiteral("percent");
    case recordings::Badge::failed:
        return QStringLiteral("failed");
    case recordings::Badge::none:
        break;
    }
    return QStringLiteral("none");
}

// Texts and lists the library did not touch still share their data with the copy kept here, so comparing
// where the data lives tells "unchanged" without reading it.
bool sameData(const QString& a, const QString& b) {
    // Equal text in another buffer counts as changed, which costs one more lower-casing but never
    // leaves old text in the search. An edit elsewhere cannot go unseen: the copy kept here makes
    // the edited string move to a buffer of its own.
    return a.constData() == b.constData() && a.size() == b.size();
}
bool sameData(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a.has_value() == b.has_value() && (!a || sameData(*a, *b));
}
template <typename T> bool sameData(const QList<T>& a, const QList<T>& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

} // namespace

RecordingsModel::RecordingsModel(RecordingKind kind, const Library& library, const Clock& clock,
                                 QObject* parent)
    : QAbstractListModel(parent), m_kind(kind), m_library(library), m_clock(clock) {
    connect(&library, &Library::recordingsChanged, this, &RecordingsModel::refresh);
    refresh();
}

int RecordingsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    // Every id in m_rows must have an entry, as the lookup below does not check for a missing one.
    const QUuid& id = m_rows[index.row()];
    const Entry& e = m_entries.find(id).value();
    switch (role) {
    case IdRole:
        return id.toString(QUuid::WithoutBraces);
    case TitleRole:
        return text::shownStart(e.recording.title); // a row shows one line of it
    case MetaRole:
        return e.meta;
    case PreviewRole:
        return text::shownStart(e.preview);
    case BadgeRole:
        return e.badge;
    case BadgeTextRole:
        return e.badgeText;
    case RecordingRole:
        return e.recording.status == Recording::Status::recording;
    case SectionRole:
        return e.section;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordingsModel::roleNames() const {
    return {{IdRole, "recordingId"},      {TitleRole, "title"}, {MetaRole, "meta"},
            {PreviewRole, "preview"},     {BadgeRole, "badge"}, {BadgeTextRole, "badgeText"},
            {RecordingRole, "recording"}, {SectionRole, "day"}};
}

int RecordingsModel::rowOf(const QString& id) const {
    // Text that is no UUID parses to the null id, which gives -1 unless a listed recording has
    // that id.
    return rowOf(QUuid::fromString(id));
}

QString RecordingsModel::idAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].toString(QUuid::WithoutBraces) : QString();
}

QString RecordingsModel::sectionTitle(const QString& section) {
    // Takes everything after the first separator; a value without one gives an empty title.
    return section.section(sectionSeparator, 1);
}

// Decides whether the kept lower-cased text still holds. A field that goes into fullText() has to
// be compared here, or the search would go on matching its old words.
bool RecordingsModel::sameTexts(const Recording& a, const Recording& b) const {
    return sameData(a.title, b.title) && sameData(a.summary, b.summary) && sameData(a.noteText, b.noteText) &&
           sameData(a.highlights, b.highlights) && sameData(a.tasks, b.tasks) &&
           sameData(a.segments, b.segments);
}

void RecordingsModel::fillTexts(Entry& e) {
    e.meta = recordings::metaLine(e.recording);
    e.preview = recordings::preview(e.recording);
    e.badge = badgeName(recordings::badgeOf(e.recording));
    e.badgeText = recordings::badgeText(e.recording);
    // The entry may be a copy of the last one, with its tags still in it.
    e.tags.clear();
    for (const QString& tag : e.recording.tags)
        e.tags << tag.toLower().toUtf8();
}

// Rebuilds the entries and the order from the library, carrying over the lower-cased text of
// recordings whose texts are unchanged, then brings the rows in line under the current query.
void RecordingsModel::refresh() {
    const QTimeZone zone = m_clock.timeZone();
    const QDate today = m_clock.now().toTimeZone(zone).date();

    QList<const Recording*> mine;
    for (const Recording& r : m_library.recordings())
        if (r.kind == m_kind)
            mine << &r;
    // Runs parallel to `mine`: the indexes groupByDay() returns for the dates are used to pick the
    // recordings.
    QList<QDateTime> dates;
    dates.reserve(mine.size());
    for (const Recording* r : mine)
        dates << r->date;

    QHash<QUuid, Entry> entries;
    entries.reserve(mine.size());
    QSet<QUuid> changed;
    QList<QUuid> toLower;
    QList<QUuid> order;
    order.reserve(mine.size());
    const QLocale locale;
    for (const recordings::DaySection& day : recordings::groupByDay(dates, zone)) {
        const QString section = QString::number(day.day.toMSecsSinceEpoch()) + sectionSeparator +
                                recordings::dayTitle(day.day.toTimeZone(zone).date(), today, locale);
        for (qsizetype i : day.items) {
            const Recording& r = *mine[i];
            // An id the library holds twice is listed once.
            if (entries.contains(r.id))
                continue;
            order << r.id;
            Entry e;
            const auto old = m_entries.constFind(r.id);
            // Only the lower-cased text is worth carrying over. The recording, its row texts, tags
            // and section are set again below, since progress, status or the day's title can
            // change while the texts do not.
            if (old != m_entries.cend() && sameTexts(old->recording, r))
                e = *old;
            else
                toLower << r.id;
            e.recording = r;
            fillTexts(e);
            e.section = section;
            // Compares what the row shows, so a change only in the transcript, say, repaints
            // nothing. At midnight the title inside `section` changes, which marks those rows too.
            if (old == m_entries.cend() || old->meta != e.meta || old->preview != e.preview ||
                old->badge != e.badge || old->badgeText != e.badgeText || old->section != e.section ||
                old->recording.title != r.title || old->recording.status != r.status)
                changed.insert(r.id);
            entries.insert(r.id, std::move(e));
        }
    }
    // A long meeting's text is tens of thousands of characters: a library's worth (the first refresh) is
    // lower-cased on every core, each recording on its own.
    std::vector<Entry*> pending;
    // The pointers are taken only now that every entry is inserted, because a growing hash moves
    // its entries. Ids are unique here, so no two threads write to the same entry.
    pending.reserve(size_t(toLower.size()));
    for (const QUuid& id : toLower)
        pending.push_back(&entries[id]);
    const auto lower = [](Entry* e) { e->text = e->recording.fullText().toLower().toUtf8(); };
    // Up to 8 recordings are done on this thread; from 9 on they are shared out, and the call
    // waits until all are finished.
    if (pending.size() > 8)
        QtConcurrent::blockingMap(pending, lower);
    else
        std::for_each(pending.begin(), pending.end(), lower);
    m_lowerings += qint64(pending.size());
    m_refreshedOn = today;
    m_refreshedZone = zone.id();
    // Comes before applyRows(), since a view may ask for the data of an inserted row at once.
    m_entries = std::move(entries);
    m_order = std::move(order);
    applyRows(filtered(m_order), changed);
}

void RecordingsModel::refreshIfDayChanged() {
    const QTimeZone zone = m_clock.timeZone();
    if (m_clock.now().toTimeZone(zone).date() != m_refreshedOn || zone.id() != m_refreshedZone)
        refresh();
}

// Tags are tried one by one, so a query cannot match across the end of one and the start of the
// next.
bool RecordingsModel::matches(const Entry& e, const QByteArray& query) const {
    if (query.isEmpty() || e.text.contains(query))
        return true;
    for (const QByteArray& tag : e.tags)
        if (tag.contains(query))
            return true;
    return false;
}

// Keeps the order of the candidates, which applyRows() relies on for the list order.
QList<QUuid> RecordingsModel::filtered(const QList<QUuid>& candidates) const {
    if (m_loweredQuery.isEmpty())
        return candidates;
    QList<QUuid> out;
    for (const QUuid& id : candidates)
        if (matches(m_entries.find(id).value(), m_loweredQuery))
            out << id;
    return out;
}

void RecordingsModel::setQuery(const QString& query) {
    if (query == m_query)
        return;
    const QByteArray lowered = query.trimmed().toLower().toUtf8();
    // What matches a longer query matches the shorter one it holds, so typing on only narrows the rows.
    const bool narrowing = !m_loweredQuery.isEmpty() && lowered.contains(m_loweredQuery);
    m_query = query;
    // "plan" followed by a blank is a new query text but the same search, so the rows stay.
    if (lowered == m_loweredQuery)
        return;
    m_loweredQuery = lowered;
    applyRows(filtered(narrowing ? m_rows : m_order), {});
}

// Removes first, then walks `next` from the top so that after step i the rows 0 to i are right.
// From A B C to A X Y C B: X and Y go in together at row 1, then C moves from row 4 to row 3, and
// B is in place. `next` must not hold an id twice.
void RecordingsModel::applyRows(const QList<QUuid>& next, const QSet<QUuid>& changed) {
    const int before = count();
    const QSet<QUuid> wanted(next.cbegin(), next.cend());
    // From the bottom up, so a removal does not shift the rows still to be looked at.
    for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
        if (wanted.contains(m_rows[row]))
            continue;
        // Runs of rows that go together leave in one step.
        qsizetype first = row;
        while (first > 0 && !wanted.contains(m_rows[first - 1]))
            --first;
        beginRemoveRows({}, int(first), int(row));
        m_rows.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }
    QSet<QUuid> present(m_rows.cbegin(), m_rows.cend());
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (i < m_rows.size() && m_rows[i] == next[i])
            continue;
        if (!present.contains(next[i])) {
            qsizetype end = i + 1;
            while (end < next.size() && !present.contains(next[end]))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            for (qsizetype k = i; k < end; ++k)
                m_rows.insert(k, next[k]);
            endInsertRows();
            for (qsizetype k = i; k < end; ++k)
                present.insert(next[k]);
            i = end - 1;
            continue;
        }
        // The rows above i are already settled, so the id is found below i and the move always
        // goes upward, which makes i a valid destination.
        const qsizetype from = m_rows.indexOf(next[i], i);
        beginMoveRows({}, int(from), int(from), {}, int(i));
        m_rows.move(from, i);
        endMoveRows();
    }
    for (qsizetype row = 0; row < m_rows.size() && !changed.isEmpty(); ++row)
        if (changed.contains(m_rows[row]))
            emit dataChanged(index(int(row)), index(int(row)));
    // Sent once, after all row operations, so listeners read the final count.
    if (count() != before)
        emit countChanged();
}

} // namespace talvo
