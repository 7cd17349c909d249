/*
 * Presents the library's dictionary as rows and sends the user's edits back to it. An edit changes
 * a copy of the library's list and hands that over whole; the rows here move only when the library
 * reports a change and the follow step compares the old copy with the new list. Drafts are kept
 * apart, keyed by entry id, so they stay with their entry when rows shift. Starting, saving or
 * dropping a draft therefore has to announce its row itself.
 */
#include "ui/vocabulary/DictionaryModel.h"

#include "model/Library.h"
#include "ui/vocabulary/ListChange.h"

namespace talvo {

DictionaryModel::DictionaryModel(Library& library, QObject* parent)
    : QAbstractListModel(parent), m_library(library), m_entries(library.dictionary()) {
    connect(&m_library, &Library::dictionaryChanged, this, &DictionaryModel::follow);
}

int DictionaryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant DictionaryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DictionaryEntry& entry = m_entries[index.row()];
    switch (role) {
    case IdRole:
        return entry.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case WrittenRole:
        return entry.written;
    case HeardRole:
        return entry.heard;
    case VariantsRole:
        return heardVariants(entry.heard);
    case EditingRole:
        // Having a draft is what marks a row as editing, so a field emptied by the user still
        // counts: its draft is an empty text, not a missing one.
        return m_drafts.contains(entry.id);
    case DraftRole:
        return m_drafts.value(entry.id);
    }
    return {};
}

QHash<int, QByteArray> DictionaryModel::roleNames() const {
    return {{IdRole, "entryId"},     {WrittenRole, "written"}, {HeardRole, "heard"},
            {VariantsRole, "variants"}, {EditingRole, "editing"}, {DraftRole, "draft"}};
}

QStringList DictionaryModel::heardVariants(const QString& heard) {
    QStringList out;
    // "a, ,b" splits into "a", " " and "b" and gives the two chips "a" and "b".
    for (const QString& piece : heard.split(u',', Qt::SkipEmptyParts)) {
        // A piece of spaces only is not empty when split, but trims to nothing: it is no chip either.
        const QString variant = piece.trimmed();
        if (!variant.isEmpty())
            out << variant;
    }
    return out;
}

bool DictionaryModel::canAdd(const QString& word) const { return !word.trimmed().isEmpty(); }

// True means the word was accepted, not that something was stored: a known word without
// mishearings leaves the library untouched.
bool DictionaryModel::addWord(const QString& word, const QString& heard) {
    const QString written = word.trimmed();
    if (written.isEmpty())
        return false;
    const QString mishearings = heard.trimmed();
    QList<DictionaryEntry> list = m_library.dictionary();
    const QString key = written.toLower();
    const auto existing = std::find_if(list.begin(), list.end(),
                                       [&](const DictionaryEntry& e) { return e.written.toLower() == key; });
    if (existing == list.end()) {
        // The mishearings come before the written form here; both are strings, so swapping them
        // would compile and mix up the two.
        list.prepend(DictionaryEntry{QUuid::createUuid(), mishearings, written});
        m_library.setDictionary(list);
    } else if (!mishearings.isEmpty()) {
        const QString stored = existing->heard.trimmed();
        // Joined with a comma because that is where the chips are split: "talwo" and "tallvo"
        // become "talwo, tallvo", two chips.
        existing->heard = stored.isEmpty() ? mishearings : stored + QStringLiteral(", ") + mishearings;
        m_library.setDictionary(list);
    }
    return true;
}

void DictionaryModel::editMishearings(const QString& id) {
    const QUuid uuid(id);
    const int row = rowOf(uuid);
    if (row < 0)
        return;
    // On a row already being edited this replaces the draft with the stored text again.
    m_drafts.insert(uuid, m_entries[row].heard);
    rowChanged(uuid);
}

void DictionaryModel::setDraft(const QString& id, const QString& draft) {
    // Only finds, never inserts: a text arriving after the draft has ended must not put the row
    // back into editing.
    const auto it = m_drafts.find(QUuid(id));
    // The field shows what was typed; telling the row would only set it again.
    if (it != m_drafts.end())
        *it = draft;
}

void DictionaryModel::saveMishearings(const QString& id) {
    const QUuid uuid(id);
    const auto draft = m_drafts.find(uuid);
    if (draft == m_drafts.end())
        return;
    const QString heard = draft->trimmed();
    // The draft goes before the library is told, so a row read again because of that change no
    // longer counts as editing. The text was copied out above, since erasing ends the iterator.
    m_drafts.erase(draft);
    QList<DictionaryEntry> list = m_library.dictionary();
    const auto entry =
        std::find_if(list.begin(), list.end(), [&](const DictionaryEntry& e) { return e.id == uuid; });
    if (entry != list.end()) {
        entry->heard = heard;
        m_library.setDictionary(list);
    }
    // An unchanged text leaves the library quiet; the row still stops editing.
    rowChanged(uuid);
}

void DictionaryModel::removeEntry(const QString& id) {
    const QUuid uuid(id);
    QList<DictionaryEntry> list = m_library.dictionary();
    list.removeIf([&](const DictionaryEntry& e) { return e.id == uuid; });
    m_drafts.remove(uuid);
    m_library.setDictionary(list);
}

// Rows present in both stretches are overwritten in place, and only the surplus is removed or
// inserted behind them. From A B C D to A X D the stretch starts at 1 with two old rows and one
// new: row 1 is reported as changed, row 2 as removed. Equal lists give a stretch of length zero
// and no signal.
void DictionaryModel::follow() {
    const QList<DictionaryEntry>& next = m_library.dictionary();
    const ListChange change = changeBetween(m_entries, next);
    const qsizetype same = std::min(change.removed, change.inserted);
    if (same > 0) {
        for (qsizetype i = 0; i < same; ++i)
            m_entries[change.at + i] = next[change.at + i];
        emit dataChanged(index(int(change.at)), index(int(change.at + same - 1)));
    }
    if (change.removed > change.inserted) {
        beginRemoveRows({}, int(change.at + same), int(change.at + change.removed - 1));
        m_entries.remove(change.at + same, change.removed - same);
        endRemoveRows();
    } else if (change.inserted > change.removed) {
        beginInsertRows({}, int(change.at + same), int(change.at + change.inserted - 1));
        // Opens the gap with blank entries in one move and then fills it; views are not told of
        // the rows until the insertion ends.
        m_entries.insert(change.at + same, change.inserted - same, DictionaryEntry{});
        for (qsizetype i = change.at + same; i < change.at + change.inserted; ++i)
            m_entries[i] = next[i];
        endInsertRows();
    }
    if (change.removed != change.inserted)
        emit countChanged();
    // Drafts of entries that are gone would otherwise wait for an id that never comes back.
    if (!m_drafts.isEmpty())
        m_drafts.removeIf([this](const auto& it) { return rowOf(it.key()) < 0; });
}

int DictionaryModel::rowOf(const QUuid& id) const {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id)
            return int(i);
    }
    return -1;
}

void DictionaryModel::dropDrafts() {
    const QList<QUuid> editing = m_drafts.keys();
    // Cleared before the rows are announced, so that each one reads as not editing; the ids had to
    // be taken first.
    m_drafts.clear();
    for (const QUuid& id : editing)
        rowChanged(id);
}

void DictionaryModel::rowChanged(const QUuid& id) {
    const int row = rowOf(id);
    // Names just the two roles a draft affects, so views need not read the word and its chips
    // again.
    if (row >= 0)
        emit dataChanged(index(row), index(row), {EditingRole, DraftRole});
}

} // namespace talvo
