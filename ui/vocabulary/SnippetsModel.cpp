/*
 * Lays the library's snippets out as a grid: one model row carries a list of several cards, so a
 * row number is not a snippet number. Adding, saving and removing work on a copy of the library's
 * list, found by id, and hand it back whole. The grid changes only when the library reports it, by
 * comparing the copy held here with the new list and translating the difference from cards into
 * grid rows.
 */
#include "ui/vocabulary/SnippetsModel.h"

#include "model/Library.h"
#include "model/TextUnits.h"
#include "ui/vocabulary/ListChange.h"

namespace talvo {

SnippetsModel::SnippetsModel(Library& library, QObject* parent)
    : QAbstractListModel(parent), m_library(library), m_snippets(library.snippets()) {
    connect(&m_library, &Library::snippetsChanged, this, &SnippetsModel::follow);
}

int SnippetsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowsFor(m_snippets.size());
}

QVariant SnippetsModel::data(const QModelIndex& index, int role) const {
    if (role != CardsRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    QVariantList cards;
    const qsizetype first = qsizetype(index.row()) * columns;
    // The last row may be only partly filled, so the loop ends at the end of the list.
    for (qsizetype i = first; i < std::min(first + columns, m_snippets.size()); ++i) {
        const Snippet& s = m_snippets[i];
        cards << QVariantMap{{QStringLiteral("snippetId"), s.id.toString(QUuid::WithoutBraces)},
                             {QStringLiteral("trigger"), s.trigger},
                             {QStringLiteral("quotedTrigger"), u'\u201C' + s.trigger + u'\u201D'},
                             // Four lines show; a huge text would be laid out whole for them.
                             {QStringLiteral("text"), text::shownStart(s.text)}};
    }
    return cards;
}

QHash<int, QByteArray> SnippetsModel::roleNames() const { return {{CardsRole, "cards"}}; }

bool SnippetsModel::canAdd(const QString& trigger, const QString& text) const {
    return !trigger.trimmed().isEmpty() && !text.trimmed().isEmpty();
}

bool SnippetsModel::addSnippet(const QString& trigger, const QString& text) {
    if (!canAdd(trigger, text))
        return false;
    QList<Snippet> list = m_library.snippets();
    // The trigger is trimmed but the text is stored as typed, so its own indentation and line
    // breaks survive; trimming served only to tell whether it is blank.
    list.prepend(Snippet{QUuid::createUuid(), trigger.trimmed(), text});
    m_library.setSnippets(list);
    return true;
}

void SnippetsModel::removeSnippet(const QString& id) {
    const QUuid uuid(id);
    QList<Snippet> list = m_library.snippets();
    list.removeIf([&](const Snippet& s) { return s.id == uuid; });
    m_library.setSnippets(list);
}

// Reads the library directly and gives the whole text, which the cards do not carry. Look at
// "found" first: without a match the map holds just that flag and two empty texts.
QVariantMap SnippetsModel::snippet(const QString& id) const {
    const QUuid uuid(id);
    for (const Snippet& s : m_library.snippets()) {
        if (s.id == uuid)
            return {{QStringLiteral("found"), true},
                    {QStringLiteral("trigger"), s.trigger},
                    {QStringLiteral("text"), s.text},
                    {QStringLiteral("editable"), !text::tooLongToEdit(s.text)},
                    {QStringLiteral("shownText"), text::shownStart(s.text)}};
    }
    return {{QStringLiteral("found"), false}, {QStringLiteral("trigger"), QString()}, {QStringLiteral("text"), QString()}};
}

bool SnippetsModel::saveSnippet(const QString& id, const QString& trigger, const QString& text) {
    if (!canAdd(trigger, text))
        return false;
    const QUuid uuid(id);
    QList<Snippet> list = m_library.snippets();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Snippet& s) { return s.id == uuid; });
    // False is kept for blank fields. A snippet removed in the meantime gives true, with nothing
    // stored and nothing brought back.
    if (it == list.end())
        return true;
    it->trigger = trigger.trimmed();
    it->text = text;
    m_library.setSnippets(list);
    return true;
}

void SnippetsModel::follow() {
    const QList<Snippet> next = m_library.snippets();
    const ListChange change = changeBetween(m_snippets, next);
    if (change.removed == 0 && change.inserted == 0)
        return;
    const int before = rowsFor(m_snippets.size());
    const int after = rowsFor(next.size());
    // A snippet coming or going moves every later card by one cell, so every later grid row changes.
    const qsizetype lastChanged =
        change.removed == change.inserted ? change.at + change.removed - 1 : std::max(m_snippets.size(), next.size()) - 1;
    const int firstRow = int(change.at / columns);
    // Limited to rows that exist both before and after, as added or removed rows are announced on
    // their own. With three cards to a row, putting a seventh in front of six touches rows 0 to 2:
    // row 2 is inserted, rows 0 and 1 are reported as changed.
    const int lastRow = std::min(int(lastChanged / columns), std::min(before, after) - 1);
    if (after < before) {
        // Rows go from the end of the grid wherever the snippet stood, because the later cards
        // move up to fill its cell.
        beginRemoveRows({}, after, before - 1);
        m_snippets = next;
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_snippets = next;
        endInsertRows();
    } else {
        m_snippets = next;
    }
    // Empty when the change lies wholly in added or removed rows: dropping the seventh of seven
    // cards, three to a row, gives first row 2 and last row 1.
    if (firstRow <= lastRow)
        emit dataChanged(index(firstRow), index(lastRow));
    if (change.removed != change.inserted)
        emit countChanged();
}

} // namespace talvo
