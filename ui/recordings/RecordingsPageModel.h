#pragma once

// What the page of one kind's recordings (meetings, voice notes or files) shows and does: the kind's
// texts, the search and its list, the selection (the window's, shown here only when it is of this kind),
// the header (the new-recording button, or the live banner while a recording of this kind runs), the
// link field of the files page, drops, and the one confirmation through which every deletion of a
// recording passes. Made once per kind by the application; the page's QML calls appear() each time it
// comes on screen and disappear() when it goes, so each showing starts with an empty search, the
// inspector on and nothing waiting for deletion. Main thread only.

#include "model/Records.h"
#include "ui/recordings/RecordingsModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace talvo {

class AppState;
class Clock;
class DeleteRequest;
class Library;
class Recorder;

class RecordingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QString kind READ kindText CONSTANT FINAL)
    Q_PROPERTY(QString tint READ tint CONSTANT FINAL)
    Q_PROPERTY(QString searchPrompt READ searchPrompt CONSTANT FINAL)
    Q_PROPERTY(QString newSymbol READ newSymbol CONSTANT FINAL)
    Q_PROPERTY(QString newTitle READ newTitle CONSTANT FINAL)
    Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT FINAL)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT FINAL)
    Q_PROPERTY(QString emptyDescription READ emptyDescription CONSTANT FINAL)
    Q_PROPERTY(bool hasLinkField READ hasLinkField CONSTANT FINAL)
    Q_PROPERTY(talvo::RecordingsModel* list READ list CONSTANT FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)

    /// The selected recording when it is of this kind, as text; empty otherwise.
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged FINAL)
    /// The selected recording of this kind is ready (the inspector's column shows only then).
    Q_PROPERTY(bool selectionReady READ selectionReady NOTIFY selectionChanged FINAL)
    /// The empty detail's title: "Pick one on the left" while the list has rows, else the empty title.
    Q_PROPERTY(QString emptyDetailTitle READ emptyDetailTitle NOTIFY emptyDetailChanged FINAL)
    Q_PROPERTY(bool showInspector READ showInspector WRITE setShowInspector NOTIFY showInspectorChanged FINAL)

    /// A recording of this kind runs: the header is the live banner.
    Q_PROPERTY(bool live READ live NOTIFY recorderChanged FINAL)
    /// The new-recording button takes clicks: no recording runs, or this is the files page.
    Q_PROPERTY(bool newEnabled READ newEnabled NOTIFY recorderChanged FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged FINAL)
    /// The newest 12 levels, oldest first.
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged FINAL)

    /// A deletion waits for the user's answer.
    Q_PROPERTY(bool asking READ asking NOTIFY pendingDeleteChanged FINAL)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY pendingDeleteChanged FINAL)
    Q_PROPERTY(QString deleteMessage READ deleteMessage CONSTANT FINAL)

public:
    struct Services {
        Library* library = nullptr;
        AppState* appState = nullptr;
        Recorder* recorder = nullptr;
        const Clock* clock = nullptr;
        /// Requests from the views of one recording; none: only this page's own requests.
        DeleteRequest* deleteRequest = nullptr;
        /// Shows the file chooser and imports what the user picks.
        std::function<void()> chooseFilesToTranscribe;
        std::function<void()> scheduleWidgetRefresh;
    };

    /// Every pointer but `deleteRequest` must be set and outlive the model.
    RecordingsPageModel(RecordingKind kind, Services services, QObject* parent = nullptr);

    RecordingKind kind() const { return m_kind; }
    QString kindText() const { return rawValue(m_kind); }
    QString tint() const;
    QString searchPrompt() const;
    QString newSymbol() const;
    QString newTitle() const;
    QString emptySymbol() const;
    QString emptyTitle() const;
    QString emptyDescription() const;
    bool hasLinkField() const { return m_kind == RecordingKind::file; }
    RecordingsModel* list() const { return m_list; }

    QString query() const { return m_list->query(); }
    void setQuery(const QString& query);

    /// The selected recording when it is of this kind.
    std::optional<Recording> selection() const;
    QString selectedId() const;
    bool selectionReady() const;
    QString emptyDetailTitle() const;
    bool showInspector() const { return m_showInspector; }
    void setShowInspector(bool show);

    bool live() const;
    bool newEnabled() const;
    QString elapsedText() const;
    QList<float> levels() const;

    std::optional<QUuid> pendingDelete() const { return m_pendingDelete; }
    bool asking() const { return m_pendingDelete.has_value(); }
    QString deleteTitle() const;
    QString deleteMessage() const;

    /// The page came on screen: a fresh search, the inspector on, nothing pending; selects the first row
    /// when the window's selection is not of this kind (none when the list is empty). From now on it
    /// answers delete requests.
    Q_INVOKABLE void appear();
    /// The page left the screen: delete requests are no longer its business.
    Q_INVOKABLE void disappear();
    bool onScreen() const { return m_onScreen; }

    /// Selects the recording (a click on its row).
    Q_INVOKABLE void select(const QString& id);
    /// Selects the row `step` rows below the selected one (above for a negative step), staying within
    /// the list; with nothing selected in the list, the first row.
    Q_INVOKABLE void moveSelection(int step);

    /// Asks the user before deleting `id` (the row's trash button, its menu, the Delete key). Replaces a
    /// question already open; a null id asks nothing.
    void requestDelete(const QUuid& id);
    Q_INVOKABLE void requestDelete(const QString& id);
    /// Asks about the selected recording, when one is selected.
    Q_INVOKABLE void requestDeleteSelected();
    /// "Move to Trash": deletes the pending recording (never one being recorded) and closes the question.
    Q_INVOKABLE void confirmDelete();
    /// "Cancel", or the dialog dismissed.
    Q_INVOKABLE void cancelDelete();
    /// Deletes `id` unless it is being recorded, first moving the selection off it (to the row below,
    /// else above, else none) when it is selected and shown.
    void performDelete(const QUuid& id);

    /// The new-recording button: starts a meeting or a voice note, or opens the file chooser.
    Q_INVOKABLE void newRecording();
    /// The live banner's Stop.
    Q_INVOKABLE void stop();
    /// The link field's Return and arrow: imports the trimmed link and returns true (the field empties),
    /// or returns false for a blank one (the field keeps its text).
    Q_INVOKABLE bool submitLink(const QString& text);
    /// The link field's arrow shows for text that would be submitted.
    Q_INVOKABLE bool canSubmitLink(const QString& text) const;
    /// Files dropped on the page: each local file becomes its own import, whatever its type; true when
    /// there was at least one.
    Q_INVOKABLE bool handleDrop(const QList<QUrl>& urls);

signals:
    void queryChanged();
    void selectionChanged();
    void emptyDetailChanged();
    void showInspectorChanged();
    void recorderChanged();
    void elapsedChanged();
    void levelsChanged();
    void pendingDeleteChanged();

private:
    void setPending(std::optional<QUuid> id);

    RecordingKind m_kind;
    Services m_services;
    RecordingsModel* m_list;
    bool m_showInspector = true;
    bool m_onScreen = false;
    std::optional<QUuid> m_pendingDelete;
};

} // namespace talvo
