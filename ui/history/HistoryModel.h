#pragma once

// The history page's list: every dictation of the library that matches the search, newest day first
// (within a day in the library's order, newest first), one row each, with what its day card needs (the
// day's title and count, whether the row opens or closes the card). Also the page's header (totals, the
// empty library's hint), the one expanded row and the row commands (play, copy, show in the file
// manager, delete).
//
// The library announces only that its list changed; the model works out the difference and reports it
// row by row (a new dictation is one inserted row, a deletion removes rows), so the list view keeps its
// scroll position, its items and the expanded row. The same goes for a change of the search; one that
// changes most of the list gives the rows in place their new dictations instead, so the list view keeps
// its items. What a row shows (folded text for the search, details line, day) is computed once per
// dictation and kept while the dictation is in the library. Main thread only.

#include "model/Records.h"

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace talvo {

class AppState;
class ClipPlayer;
class Clock;
class FileManager;
class Kit;
class Library;
class Prefs;

namespace history {

/// Whether `dictation` passes the search `query` (see HistoryModel::query).
bool matches(const Dictation& dictation, const QString& query);
/// Whether the text before clean-up differs from the text, both trimmed of white space and line breaks
/// at their ends. Any other difference counts, letter case included.
bool rawTextDiffers(const Dictation& dictation);
/// The row's details: short time · application (when known) · "N words" · length (when above 0).
QString detailsText(const Dictation& dictation, const QTimeZone& zone, const QLocale& locale = QLocale());
/// A day card's title: "Today", "Yesterday", else weekday, day and month without the year.
QString dayTitle(const QDate& day, const QDate& today, const QLocale& locale = QLocale());
/// "12,480 words · 317 dictations", with the locale's grouping.
QString totalsText(qint64 words, qint64 dictations, const QLocale& locale = QLocale());

} // namespace history

class HistoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    /// The search text as typed. Blank shows everything; otherwise a row shows when its text or its
    /// application's name contains the trimmed text, letter case aside. Accents count ("cafe" does
    /// not find "café"); the text before clean-up is not searched.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    /// The one expanded row's dictation; null when none is.
    Q_PROPERTY(QUuid expandedID READ expandedID NOTIFY expandedIDChanged FINAL)
    /// Words and dictations of the whole library, whatever the search.
    Q_PROPERTY(QString totals READ totals NOTIFY totalsChanged FINAL)
    Q_PROPERTY(bool libraryEmpty READ libraryEmpty NOTIFY totalsChanged FINAL)
    /// The empty library's hint, naming the trigger key.
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY emptyDescriptionChanged FINAL)
    Q_PROPERTY(talvo::ClipPlayer* player READ player CONSTANT FINAL)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        /// The start of the text, enough for the two lines of a collapsed row.
        PreviewRole,
        TextRole,
        RawTextRole,
        RawDiffersRole,
        DetailsRole,
        /// The desktop id whose icon the row shows.
        IconIdRole,
        /// The clip file exists (checked when the row is first shown).
        HasAudioRole,
        DayTitleRole,
        DayCountRole,
        FirstOfDayRole,
        LastOfDayRole,
        ExpandedRole,
        PlayingRole,
        /// The played fraction while this row's clip plays, else 0.
        ProgressRole,
    };

    struct Services {
        Library* library = nullptr;
        Prefs* prefs = nullptr;
        AppState* appState = nullptr;
        const Clock* clock = nullptr;
        ClipPlayer* player = nullptr;
        /// Copies with a toast.
        Kit* kit = nullptr;
        FileManager* fileManager = nullptr;
    };

    /// Every pointer must be set and outlive the model.
    explicit HistoryModel(Services services, QObject* parent = nullptr);
    ~HistoryModel() override;

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QUuid expandedID() const { return m_expanded; }
    QString totals() const { return m_totals; }
    bool libraryEmpty() const;
    QString emptyDescription() const;
    ClipPlayer* player() const { return m_services.player; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The row of a dictation; -1 when it is not listed.
    Q_INVOKABLE int rowOf(const QUuid& id) const;
    /// The dictation of a row; null outside the list.
    Q_INVOKABLE QUuid idAt(int row) const;

    /// The page comes on screen: no search, no expanded row, and the days' titles as of now.
    Q_INVOKABLE void pageShown();
    /// The list comes on screen: a dictation focused from elsewhere becomes the expanded row and the
    /// focus is cleared. Returns its row to scroll to, or -1 (none focused, or not listed).
    Q_INVOKABLE int revealFocused();
    /// Expands the row's dictation, or collapses it when it is the expanded one.
    Q_INVOKABLE void toggle(int row);
    void toggleID(const QUuid& id);

    /// The play button: looks the clip up now; without one nothing happens.
    Q_INVOKABLE void togglePlayback(int row);
    Q_INVOKABLE void copyText(int row);
    Q_INVOKABLE void copyOriginal(int row);
    Q_INVOKABLE void showInFileManager(int row);
    /// Deletes the dictation and its clip at once.
    Q_INVOKABLE void remove(int row);
    /// Deletes every dictation and clip.
    Q_INVOKABLE void clearAll();

    /// How many times the list was rebuilt whole (a reset) rather than changed by rows; for tests.
    int resets() const { return m_resets; }
    /// How many times most rows changed at once and the rows in place took new dictations; for tests.
    int replacements() const { return m_replacements; }

signals:
    void queryChanged();
    void expandedIDChanged();
    void totalsChanged();
    void emptyDescriptionChanged();
    /// Most rows changed at once (a search that hides or shows most of the list): the rows in place show
    /// other dictations now, so the list starts again from the top.
    void rowsReplaced();

private:
    struct Entry;
    struct Row {
        std::shared_ptr<Entry> entry;
        int dayCount = 0;
        bool first = false;
        bool last = false;
    };

    void libraryChanged();
    /// The days' titles as of now, and the rows' days when the time zone changed.
    void refreshDays();
    void scheduleDayCheck();
    void rebuildEntries(bool all);
    void applyFilter();
    void setRows(std::vector<std::shared_ptr<Entry>> next);
    void replaceRows(std::vector<std::shared_ptr<Entry>> next);
    /// The rows' day cards; `notify` reports the rows whose card changed.
    void updateSections(bool notify);
    void updateTotals();
    void playerChanged();
    void emitRowChanged(int row, const QList<int>& roles);
    const Entry* entryAt(int row) const;
    std::optional<QString> clipOf(const Entry& entry) const;

    Services m_services;
    QString m_query;
    QString m_folded; // the trimmed, folded query
    QUuid m_expanded;
    QString m_totals;
    qint64 m_today = 0; // the local day number the titles were made for
    QByteArray m_zone;  // the time zone the entries were made in

    std::vector<std::shared_ptr<Entry>> m_entries; // newest day first, the library's order within a day
    QHash<QUuid, std::shared_ptr<Entry>> m_byId;
    std::vector<Row> m_rows;
    QHash<qint64, QString> m_titles; // day number → title, for the current day
    QUuid m_playing;
    int m_resets = 0;
    int m_replacements = 0;
    QTimer m_dayTimer; // the next local midnight
};

} // namespace talvo
