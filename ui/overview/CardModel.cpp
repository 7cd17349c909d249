/*
 * Keeps ready-made rows for one kind of item and replaces them whole on each change. A library
 * signal or a new limit leads to rebuild, which picks the items, turns each into a Row through
 * rowOf and resets the model; data then reads only the stored rows and never the library. Clicks
 * leave through open, activate and startEmpty to the application state, the recorder or the file
 * chooser, and none of them touches the rows directly.
 */
#include "ui/overview/CardModel.h"

#include "model/AppState.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "model/RecorderControl.h"
#include "model/TextUnits.h"
#include "ui/kit/AppIcons.h"
#include "ui/overview/OverviewTexts.h"

#include <algorithm>
#include <limits>
#include <vector>


namespace talvo {

namespace {

// The row height that rowsFor reckons with. If the page draws its rows at another height, the
// limit it gets no longer matches the space.
constexpr double rowHeight = 42;

// Maps a card to the kind of recording it lists. History lists dictations and has none, so callers
// may dereference the result only after ruling history out, as rebuild and startEmpty do.
std::optional<RecordingKind> recordingKind(CardModel::Kind kind) {
    switch (kind) {
    case CardModel::Kind::meetings:
        return RecordingKind::meeting;
    case CardModel::Kind::notes:
        return RecordingKind::note;
    case CardModel::Kind::files:
        return RecordingKind::file;
    case CardModel::Kind::history:
        break;
    }
    return std::nullopt;
}

} // namespace

CardModel::CardModel(Kind kind, Services services, QObject* parent)
    : QAbstractListModel(parent), m_kind(kind), m_services(std::move(services)) {
    // Each card follows only the list it shows: a new dictation does not rebuild the three
    // recording cards, nor a new recording the history card.
    if (m_kind == Kind::history)
        connect(m_services.library, &Library::dictationsChanged, this, &CardModel::rebuild);
    else
        connect(m_services.library, &Library::recordingsChanged, this, &CardModel::rebuild);
    // Fills the rows at once, since the library signals only later changes.
    rebuild();
}

QString CardModel::title() const {
    switch (m_kind) {
    case Kind::meetings:
        return QStringLiteral("Meetings");
    case Kind::notes:
        return QStringLiteral("Notes");
    case Kind::files:
        return QStringLiteral("Files");
    case Kind::history:
        return QStringLiteral("History");
    }
    return {};
}

QString CardModel::symbol() const {
    switch (m_kind) {
    case Kind::meetings:
        return QStringLiteral("person.2.fill");
    case Kind::notes:
        return QStringLiteral("mic.fill");
    case Kind::files:
        return QStringLiteral("waveform");
    case Kind::history:
        return QStringLiteral("clock.fill");
    }
    return {};
}

QString CardModel::tint() const {
    switch (m_kind) {
    case Kind::meetings:
        return QStringLiteral("tintRed");
    case Kind::notes:
        return QStringLiteral("tintAmber");
    case Kind::files:
        return QStringLiteral("tintPurple");
    case Kind::history:
        return QStringLiteral("tintGreen");
    }
    return {};
}

// Not a display text: open hands this to sidebarItemFromRaw, so each string must stay a raw name
// that function knows, or the header click does nothing.
QString CardModel::section() const {
    switch (m_kind) {
    case Kind::meetings:
        return QStringLiteral("meetings");
    case Kind::notes:
        return QStringLiteral("notes");
    case Kind::files:
        return QStringLiteral("files");
    case Kind::history:
        return QStringLiteral("history");
    }
    return {};
}

QString CardModel::emptySymbol() const {
    switch (m_kind) {
    case Kind::meetings:
    case Kind::notes:
        return QStringLiteral("record.circle");
    case Kind::files:
        return QStringLiteral("square.and.arrow.down");
    case Kind::history:
        break;
    }
    return {};
}

QString CardModel::emptyText() const {
    switch (m_kind) {
    case Kind::meetings:
        return QStringLiteral("Record a call — your mic and theirs, no bot. Click to start.");
    case Kind::notes:
        return QStringLiteral("Record an idea, get a written note. Click to start.");
    case Kind::files:
        return QStringLiteral("Drop audio or video here, or click to choose.");
    case Kind::history:
        // The fn key's name, whatever the trigger: the history page names the real key.
        return QStringLiteral("Hold ") + keyName(TriggerKey::fn) +
               QStringLiteral(" in any app and talk. Your dictations appear here.");
    }
    return {};
}

void CardModel::setLimit(int limit) {
    // A negative limit counts as 0: no rows, while the total is still counted. Clamping comes
    // before the comparison, so setting -5 when the limit is already 0 neither signals nor
    // rebuilds.
    limit = std::max(0, limit);
    if (limit == m_limit)
        return;
    m_limit = limit;
    emit limitChanged();
    rebuild();
}

int CardModel::rowsFor(double height, bool fill) const {
    // Not bounded by the items: the limit holds when more arrive.
    return overview::rowsThatFit(std::numeric_limits<int>::max(), height, rowHeight, fill);
}

// Gathers the new rows and the total first and touches the model's own state only at the end, so a
// view never meets a half-filled list.
void CardModel::rebuild() {
    const Library& library = *m_services.library;
    QList<Row> rows;
    int total = 0;
    if (m_kind == Kind::history) {
        const QList<Dictation>& dictations = library.dictations();
        total = int(dictations.size());
        // The library writes its list newest first, but a file edited by hand or by an older program may
        // come in any order: the newest by date, the library's order among equal dates.
        std::vector<const Dictation*> newest;
        // Pointers are sorted instead of dictations, so no text is copied. They point into the
        // library's list and are valid only while it stays unchanged, which is why they don't
        // outlive this method.
        newest.reserve(size_t(dictations.size()));
        for (const Dictation& d : dictations)
            newest.push_back(&d);
        const auto later = [](const Dictation* a, const Dictation* b) {
            return a->date.toMSecsSinceEpoch() > b->date.toMSecsSinceEpoch();
        };
        // The end of the part to be shown, capped at the list's size: with a limit of 3 and two
        // dictations it is the end, and with five it lies after the third.
        const auto shown = newest.begin() + std::min<qsizetype>(m_limit, qsizetype(newest.size()));
        // Puts only the shown part in order and leaves the rest unsorted, which is cheaper than a
        // full sort for a long history. partial_sort does not keep equal items in order, so equal
        // dates are decided by address: the dictations lie in one contiguous list, where a lower
        // address means an earlier place.
        std::partial_sort(newest.begin(), shown, newest.end(), [&](const Dictation* a, const Dictation* b) {
            return later(a, b) || (!later(b, a) && a < b);
        });
        for (auto it = newest.begin(); it != shown; ++it)
            rows << rowOf(**it);
    } else {
        // The history card took the other branch, so the optional holds a value here.
        const RecordingKind kind = *recordingKind(m_kind);
        for (const Recording& r : library.recordings()) {
            if (r.kind != kind)
                continue;
            // Counted before the limit is looked at, and the loop runs to the end, because the
            // total covers every recording of this kind. With a limit of 3 and seven notes the
            // card holds three rows and a total of 7. The rows are the first matches in the
            // library's own order; nothing sorts them here.
            ++total;
            if (rows.size() < m_limit)
                rows << rowOf(r);
        }
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    // Signalled after the reset, so whoever reacts to the new total already finds the matching
    // rows.
    if (total != m_total) {
        m_total = total;
        emit totalChanged();
    }
}

// Returns the first candidate ID for the meeting's application that has an icon. Without an icon
// service, an application name or a match it returns an empty string, and the row falls back to
// its symbol.
QString CardModel::meetingIcon(const Recording& recording) const {
    if (!m_services.icons || !recording.appName)
        return {};
    for (const QString& id : overview::meetingAppIds(*recording.appName)) {
        if (m_services.icons->has(id))
            return id;
    }
    return {};
}

CardModel::Row CardModel::rowOf(const Recording& recording) const {
    // The time is read when the row is built, so the detail line stays as it is until the next
    // rebuild, even as time passes.
    const QDateTime now = m_services.clock->now();
    const QTimeZone zone = m_services.clock->timeZone();
    Row row;
    row.id = recording.id;
    // A row shows a line of each: a huge title or note is never laid out whole for it.
    row.title = text::shownStart(recording.title);
    row.detail = overview::recordingDetailLine(recording, now, zone);
    row.preview = text::shownStart(overview::previewSentence(recording.summary, recording.noteText));
    switch (recording.kind) {
    case RecordingKind::meeting:
        row.iconId = meetingIcon(recording);
        row.symbol = QStringLiteral("video.fill");
        // Set for every meeting, also one with an application icon; it matters only where the
        // symbol is drawn.
        row.onGradient = true;
        break;
    case RecordingKind::note:
        row.symbol = QStringLiteral("doc.plaintext");
        break;
    case RecordingKind::file:
        row.symbol = QStringLiteral("doc.richtext");
        break;
    }
    return row;
}

CardModel::Row CardModel::rowOf(const Dictation& dictation) const {
    Row row;
    row.id = dictation.id;
    // One line: the row shows the text up to its first line break.
    row.title = text::shownStart(dictation.text).simplified();
    row.detail = overview::dictationDetailLine(dictation, m_services.clock->now(), m_services.clock->timeZone());
    // A dictation without a bundle ID gets an empty icon ID, which selects the symbol set below.
    row.iconId = dictation.bundleID.value_or(QString());
    row.symbol = QStringLiteral("app.dashed");
    // Looked up once per rebuild and stored, so a clip that appears or goes later shows only after
    // the next rebuild.
    row.hasAudio = m_services.library->audioFilePath(dictation).has_value();
    return row;
}

int CardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant CardModel::data(const QModelIndex& index, int role) const {
    // Rows come from the stored list, which may be shorter than the limit.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return row.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case DetailRole:
        return row.detail;
    case PreviewRole:
        return row.preview;
    case IconIdRole:
        return row.iconId;
    case SymbolRole:
        return row.symbol;
    case OnGradientRole:
        return row.onGradient;
    case HasAudioRole:
        return row.hasAudio;
    }
    return {};
}

QHash<int, QByteArray> CardModel::roleNames() const {
    return {{IdRole, "itemId"},         {TitleRole, "title"},           {DetailRole, "detail"},
            {PreviewRole, "preview"},   {IconIdRole, "iconId"},         {SymbolRole, "symbol"},
            {OnGradientRole, "gradientTile"}, {HasAudioRole, "hasAudio"}};
}

void CardModel::open() {
    // An unknown name gives an empty optional, and the sidebar then stays where it is.
    if (const auto item = sidebarItemFromRaw(section()))
        m_services.appState->setSidebar(*item);
}

void CardModel::activate(int row) {
    // The row number comes from QML and may be out of date after a reset, so it is checked against
    // the current rows.
    if (row < 0 || row >= m_rows.size())
        return;
    // Copied, not referenced: if one of the calls below leads to a rebuild, the rows are replaced
    // while the ID is still needed.
    const QUuid id = m_rows[row].id;
    if (m_kind == Kind::history) {
        // The history page looks for the focused dictation when it opens, so focus first.
        m_services.appState->setFocusedDictation(id);
        m_services.appState->setSidebar(SidebarItem::history);
    } else {
        m_services.appState->selectRecording(id);
    }
}

void CardModel::startEmpty() {
    switch (m_kind) {
    case Kind::meetings:
    case Kind::notes: {
        // Started, not awaited: the click returns at once.
        m_services.recorder->start(*recordingKind(m_kind), std::nullopt);
        break;
    }
    case Kind::files:
        // The chooser is optional; calling an empty std::function would throw.
        if (m_services.chooseFilesToTranscribe)
            m_services.chooseFilesToTranscribe();
        break;
    case Kind::history:
        break;
    }
}

} // namespace talvo
