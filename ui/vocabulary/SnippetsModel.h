#pragma once

// The user's snippets as the Words page shows them: a grid of two columns, newest first, one row of the
// model per grid row (so a grid row is as tall as its taller card, and a long list is built only where
// it is seen). Follows `Library::snippets` row by row; adds, edits and removes through the library,
// which saves the file. Main thread only.

#include "model/Records.h"

#include <QAbstractListModel>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class Library;

class SnippetsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Words page")
    /// Snippets, not grid rows.
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    static constexpr int columns = 2;

    enum Role {
        /// The row's snippets, left to right: each {snippetId, trigger, quotedTrigger, text}.
        CardsRole = Qt::UserRole + 1,
    };

    explicit SnippetsModel(Library& library, QObject* parent = nullptr);

    int count() const { return int(m_snippets.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Whether Add Snippet and Save may run: neither the trigger nor the text is blank.
    Q_INVOKABLE bool canAdd(const QString& trigger, const QString& text) const;
    /// Adds a snippet at the front: the trigger trimmed, the text exactly as typed. A trigger that
    /// exists already is added again. False, and nothing added, when either is blank.
    Q_INVOKABLE bool addSnippet(const QString& trigger, const QString& text);
    /// Removes snippet `id`; the list is saved even when it was not there.
    Q_INVOKABLE void removeSnippet(const QString& id);
    /// What the editor starts with: {found, trigger, text}.
    /// `editable` is false for a text too long to edit in place (see text::tooLongToEdit); `shownText`
    /// is what the sheet then shows of it.
    Q_INVOKABLE QVariantMap snippet(const QString& id) const;
    /// Stores the edit in place (trigger trimmed, text as typed), keeping the snippet's id and place.
    /// False when either is blank (nothing is stored); a snippet removed meanwhile stays removed.
    Q_INVOKABLE bool saveSnippet(const QString& id, const QString& trigger, const QString& text);

signals:
    void countChanged();

private:
    void follow();
    static int rowsFor(qsizetype snippets) { return int((snippets + columns - 1) / columns); }

    Library& m_library;
    QList<Snippet> m_snippets;
};

} // namespace talvo
