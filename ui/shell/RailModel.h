#pragma once

// The rows of the sidebar rail, in display order: the "Capture" group (overview, meetings, notes,
// files), then "Library" (history, ask, vocabulary). Each row knows whether it is the current section,
// its count (dictations for history, recordings of the kind for the three lists, whatever their
// status) and whether a recording of its kind runs. Follows the library, the recorder and the
// navigation state; main thread only.

#include "model/AppState.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace talvo {

class Library;
class Recorder;

class RailModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")

public:
    enum Role {
        SectionRole = Qt::UserRole + 1,
        LabelRole,
        SymbolRole,
        GroupRole,
        FirstInGroupRole,
        SelectedRole,
        BadgeRole,
        LiveRole,
    };

    /// Every reference must outlive the model.
    RailModel(const Library& library, const Recorder& recorder, AppState& appState, QObject* parent = nullptr);

    /// The count as the row shows it: nothing below 1, the digits below 1000, else thousands with one
    /// decimal and a k (1234 → "1.2k").
    static QString badgeText(qsizetype count);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Makes the row's section the current one; the current one again changes nothing.
    Q_INVOKABLE void select(int row);

private:
    void recount();
    void refreshLive();
    void refreshSelection();
    qsizetype countOf(SidebarItem item) const;
    bool liveOf(SidebarItem item) const;

    const Library& m_library;
    const Recorder& m_recorder;
    AppState& m_appState;
    std::array<qsizetype, 7> m_counts{};
    SidebarItem m_selected;
    bool m_meetingLive = false;
    bool m_noteLive = false;
};

} // namespace talvo
