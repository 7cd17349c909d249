/*
 * Presents a fixed table of sections as a flat list model and keeps the changing parts, counts,
 * live flags and selection, in members. Signals from the library, the recorder and the navigation
 * state lead to recount(), refreshLive() and refreshSelection(), which compare or update those
 * members and announce the affected rows. data() answers from the members, so what a view reads
 * agrees with what was last announced.
 */
#include "ui/shell/RailModel.h"

#include "model/Library.h"
#include "recordings/Recorder.h"

namespace talvo {

namespace {

// Other code relies on these positions: refreshLive() names rows 1 and 2, firstLibraryRow splits
// the groups, and m_counts has exactly seven places. Reordering or adding a row means changing
// those too.
constexpr SidebarItem rows[] = {SidebarItem::overview, SidebarItem::meetings, SidebarItem::notes,
                                SidebarItem::files,    SidebarItem::history,  SidebarItem::ask,
                                SidebarItem::vocabulary};
constexpr int firstLibraryRow = 4;

} // namespace

RailModel::RailModel(const Library& library, const Recorder& recorder, AppState& appState, QObject* parent)
    : QAbstractListModel(parent), m_library(library), m_recorder(recorder), m_appState(appState),
      m_selected(appState.sidebar()) {
    connect(&library, &Library::dictationsChanged, this, &RailModel::recount);
    connect(&library, &Library::recordingsChanged, this, &RailModel::recount);
    connect(&recorder, &Recorder::activeKindChanged, this, &RailModel::refreshLive);
    connect(&recorder, &Recorder::activeIDChanged, this, &RailModel::refreshLive);
    connect(&appState, &AppState::sidebarChanged, this, &RailModel::refreshSelection);
    // Fills the members directly, without dataChanged, as no view can be attached during
    // construction.
    for (int row = 0; row < rowCount(); ++row)
        m_counts[size_t(row)] = countOf(rows[row]);
    m_meetingLive = liveOf(SidebarItem::meetings);
    m_noteLive = liveOf(SidebarItem::notes);
}

QString RailModel::badgeText(qsizetype count) {
    if (count < 1)
        return {};
    if (count < 1000)
        return QString::number(count);
    // 1000 gives "1.0k" and 1250 or so about "1.2k"; there is no larger unit, so 999999 rounds to
    // "1000.0k".
    return QString::asprintf("%.1fk", double(count) / 1000.0);
}

int RailModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows in a flat list have no children.
    return parent.isValid() ? 0 : int(std::size(rows));
}

QVariant RailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SidebarItem item = rows[index.row()];
    switch (role) {
    case SectionRole:
        return rawValue(item);
    case Qt::DisplayRole:
    case LabelRole:
        return railLabel(item);
    case SymbolRole:
        return symbol(item);
    case GroupRole:
        return index.row() < firstLibraryRow ? QStringLiteral("Capture") : QStringLiteral("Library");
    case FirstInGroupRole:
        return index.row() == 0 || index.row() == firstLibraryRow;
    case SelectedRole:
        return item == m_selected;
    case BadgeRole:
        return badgeText(m_counts[size_t(index.row())]);
    case LiveRole:
        return item == SidebarItem::meetings ? m_meetingLive : item == SidebarItem::notes ? m_noteLive : false;
    }
    return {};
}

QHash<int, QByteArray> RailModel::roleNames() const {
    return {{SectionRole, "section"},   {LabelRole, "label"},       {SymbolRole, "symbol"},
            {GroupRole, "group"},       {FirstInGroupRole, "firstInGroup"},
            {SelectedRole, "selected"}, {BadgeRole, "badge"},       {LiveRole, "live"}};
}

void RailModel::select(int row) {
    if (row < 0 || row >= rowCount())
        return;
    // m_selected is left alone here; it follows when sidebarChanged reaches refreshSelection().
    m_appState.setSidebar(rows[row]);
}

// Walks all recordings on each call for the three recording kinds. Sections without a count give
// 0, which badgeText() turns into no badge.
qsizetype RailModel::countOf(SidebarItem item) const {
    const auto ofKind = [this](RecordingKind kind) {
        return std::count_if(m_library.recordings().cbegin(), m_library.recordings().cend(),
                             [kind](const Recording& r) { return r.kind == kind; });
    };
    switch (item) {
    case SidebarItem::history:
        return m_library.dictations().size();
    case SidebarItem::meetings:
        return ofKind(RecordingKind::meeting);
    case SidebarItem::notes:
        return ofKind(RecordingKind::note);
    case SidebarItem::files:
        return ofKind(RecordingKind::file);
    default:
        return 0;
    }
}

bool RailModel::liveOf(SidebarItem item) const {
    if (!m_recorder.isRecording())
        return false;
    // An empty kind equals neither value below, so no row is live then.
    const std::optional<RecordingKind> kind = m_recorder.activeKind();
    if (item == SidebarItem::meetings)
        return kind == RecordingKind::meeting;
    if (item == SidebarItem::notes)
        return kind == RecordingKind::note;
    return false;
}

void RailModel::recount() {
    for (int row = 0; row < rowCount(); ++row) {
        const qsizetype count = countOf(rows[row]);
        // Only rows whose number moved are announced: one added note touches row 2 alone.
        if (count == m_counts[size_t(row)])
            continue;
        m_counts[size_t(row)] = count;
        emit dataChanged(index(row), index(row), {BadgeRole});
    }
}

void RailModel::refreshLive() {
    const bool meeting = liveOf(SidebarItem::meetings);
    const bool note = liveOf(SidebarItem::notes);
    // Both the kind and the ID signal lead here; comparing with the stored flag keeps the second
    // from announcing the same change again.
    if (meeting != m_meetingLive) {
        m_meetingLive = meeting;
        emit dataChanged(index(1), index(1), {LiveRole});
    }
    if (note != m_noteLive) {
        m_noteLive = note;
        emit dataChanged(index(2), index(2), {LiveRole});
    }
}

void RailModel::refreshSelection() {
    const SidebarItem old = m_selected;
    // Stored before the signals, because a view may call data() while handling them. Going from
    // overview to files announces rows 0 and 3, clearing one highlight and setting the other.
    m_selected = m_appState.sidebar();
    for (int row = 0; row < rowCount(); ++row)
        if (rows[row] == old || rows[row] == m_selected)
            emit dataChanged(index(row), index(row), {SelectedRole});
}

} // namespace talvo
