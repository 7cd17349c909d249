#pragma once

// The rows of one kind's recordings list: the library's recordings of that kind that match the search,
// grouped by day (newest day first, newest first within a day), with what each row shows. Main thread
// only.
//
// The search runs here, over each recording's full text and tags, lower-cased. The lower-cased text is
// kept per recording and made again only when that recording's texts change (a change of its progress or
// status does not), so a keystroke searches what is kept and lower-cases nothing but the query. Typing
// on (a query that holds the last one) searches only the rows still shown.
//
// The rows change by inserts, removals, moves and changes, never by a reset, so the list keeps its
// scroll position and current row across a change of the library or of the search.

#include "model/Records.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class Clock;
class Library;

class RecordingsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recordings page")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    enum Role {
        IdRole = Qt::UserRole + 1, ///< the id as text
        TitleRole,
        MetaRole,    ///< length and meeting app ("12:34 · Zoom")
        PreviewRole, ///< the second line; empty: none
        BadgeRole,   ///< "none", "recording", "spinner", "percent" or "failed"
        BadgeTextRole,
        RecordingRole, ///< being recorded: no trash button
        SectionRole,   ///< the day, unique per day: its first moment, U+001F and its title
    };

    /// Rows of `kind` from `library`, with days in `clock`'s time zone; both must outlive the model.
    RecordingsModel(RecordingKind kind, const Library& library, const Clock& clock,
                    QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    QString query() const { return m_query; }
    /// Shows the recordings that match `query` (blanks around it ignored, case ignored); empty: all.
    void setQuery(const QString& query);
    /// The shown recordings' ids, top to bottom.
    const QList<QUuid>& ids() const { return m_rows; }
    /// The row of `id`, or -1 when it is not shown.
    Q_INVOKABLE int rowOf(const QString& id) const;
    int rowOf(const QUuid& id) const { return int(m_rows.indexOf(id)); }
    /// The id at `row` as text; empty outside the rows.
    Q_INVOKABLE QString idAt(int row) const;
    /// The title part of a SectionRole value.
    Q_INVOKABLE static QString sectionTitle(const QString& section);

    /// Takes the library's current recordings again (it does so by itself on every change of them),
    /// with the days and their titles of this moment.
    void refresh();
    /// The same, only when the day (or the time zone) is not the one of the last time: the "Today" and
    /// "Yesterday" titles move on at midnight.
    void refreshIfDayChanged();
    /// How many recordings' texts have been lower-cased so far, for the tests of what a keystroke costs.
    qint64 lowerings() const { return m_lowerings; }

signals:
    void countChanged();

private:
    struct Entry {
        Recording recording;
        QByteArray text;        ///< full text, lower-cased, UTF-8
        QList<QByteArray> tags; ///< lower-cased, UTF-8
        QString meta, preview, badge, badgeText, section;
    };
    bool sameTexts(const Recording& a, const Recording& b) const;
    void fillTexts(Entry& entry);
    bool matches(const Entry& entry, const QByteArray& query) const;
    /// Makes the rows `next`, by row operations; rows in `changed` that stay get a change.
    void applyRows(const QList<QUuid>& next, const QSet<QUuid>& changed);
    QList<QUuid> filtered(const QList<QUuid>& candidates) const;

    RecordingKind m_kind;
    const Library& m_library;
    const Clock& m_clock;
    QString m_query;
    QByteArray m_loweredQuery;
    QList<QUuid> m_order;          ///< every recording of the kind, in list order
    QHash<QUuid, Entry> m_entries; ///< by id, one per recording of the kind
    QList<QUuid> m_rows;           ///< the shown ones, in list order
    qint64 m_lowerings = 0;
    QDate m_refreshedOn;
    QByteArray m_refreshedZone;
};

} // namespace talvo
