#pragma once

// The user's dictionary as the Words page lists it: one row per entry of `Library::dictionary`, newest
// first, following the library row by row (a change elsewhere shows at once, and the list keeps its
// scroll position). Adds, merges, edits and removes entries through the library, which saves the file.
// Which rows are editing their mishearings, and their drafts, live here rather than in the rows' views,
// so they survive a row being scrolled away and several rows can edit at once; they end with the page.
// Main thread only.

#include "model/Records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class Library;

class DictionaryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Words page")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        WrittenRole,
        /// The mishearings as stored, in one text.
        HeardRole,
        /// The chips: see heardVariants.
        VariantsRole,
        EditingRole,
        /// While editing: the text of the row's field.
        DraftRole,
    };

    explicit DictionaryModel(Library& library, QObject* parent = nullptr);

    int count() const { return int(m_entries.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The chips of a row: `heard` split at commas, empty pieces dropped, each piece trimmed.
    static QStringList heardVariants(const QString& heard);

    /// Whether Add may run: the word is not blank.
    Q_INVOKABLE bool canAdd(const QString& word) const;
    /// Adds `word` (trimmed) with the mishearings `heard` (trimmed) at the top, or, when a word equal to
    /// it in any case exists, appends `heard` to that entry's mishearings, which keeps its spelling and
    /// place. False when the word is blank: nothing changes and the fields keep their text.
    Q_INVOKABLE bool addWord(const QString& word, const QString& heard);
    /// Starts editing the mishearings of entry `id`, with the stored text as the draft.
    Q_INVOKABLE void editMishearings(const QString& id);
    Q_INVOKABLE void setDraft(const QString& id, const QString& draft);
    /// Stores the draft (trimmed; empty clears the mishearings) and ends editing. An entry removed
    /// meanwhile just ends editing.
    Q_INVOKABLE void saveMishearings(const QString& id);
    /// Removes entry `id` at once.
    Q_INVOKABLE void removeEntry(const QString& id);
    /// Ends every row's editing without storing its draft: the rows are gone (the page left).
    void dropDrafts();

signals:
    void countChanged();

private:
    void follow();
    int rowOf(const QUuid& id) const;
    void rowChanged(const QUuid& id);

    Library& m_library;
    QList<DictionaryEntry> m_entries;
    QHash<QUuid, QString> m_drafts;
};

} // namespace talvo
