#pragma once

// The Permissions tab: one row per thing the desktop must allow (the microphone, watching and typing
// keys, a speech model, the sound of the other side of calls), green once allowed, with "Allow" until
// then. The states follow the permission poll; the tab reads them again when it appears. The first-run
// sheet lists its own rows, with other texts, through the same list model.

#include "ui/settings/SettingsTab.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include <functional>

namespace talvo {

class Notifications;
class Permissions;

class PermissionRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        DetailRole,
        GrantedRole,
        /// What to do, in words, after "Allow" found nothing to open; empty otherwise.
        HintRole
    };
    /// What a row stands for. Notifications need no permission here: that row is granted while a
    /// notification server answers on the session bus.
    enum class Row { microphone, accessibility, speech, systemAudio, notifications };
    struct Entry {
        Row row;
        QString title;
        QString detail;
    };

    struct Services {
        Permissions* permissions = nullptr;
        /// What "Allow" on speech does: show where a speech model is got.
        std::function<void()> showSpeechModels;
        /// Asked whether a server answers, for a notifications row; none: that row is never granted.
        Notifications* notifications = nullptr;
    };

    /// The Permissions tab's rows.
    static QList<Entry> settingsRows();

    /// `services.permissions` (and `notifications`, when set) must outlive the model.
    PermissionRowsModel(Services services, QList<Entry> rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// "Allow" on `row`; on notifications, asks again whether a server answers.
    Q_INVOKABLE void request(int row);
    /// Asks whether a notification server answers, unless a question is under way; the notifications
    /// row follows the answer.
    void checkNotifications();

private:
    bool granted(Row row) const;
    void changed(Row row);
    Services m_services;
    QList<Entry> m_rows;
    /// The rows whose "Allow" found no settings page, until granted.
    QSet<int> m_hinted;
    bool m_notificationsGranted = false;
    bool m_checkingNotifications = false;
};

class PermissionSettings : public SettingsTab {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(talvo::PermissionRowsModel* rows READ rows CONSTANT FINAL)

public:
    PermissionSettings(Permissions& permissions, std::function<void()> showSpeechModels, QObject* parent = nullptr);

    PermissionRowsModel* rows() const { return m_rows; }
    void appeared() override;

private:
    Permissions& m_permissions;
    PermissionRowsModel* m_rows;
};

} // namespace talvo
