#pragma once

// The Permissions tab: one row per thing the desktop must allow (the microphone, watching and typing
// keys, a speech model, the sound of the other side of calls), green once allowed, with "Allow" until
// then. The states follow the permission poll; the tab reads them again when it appears.

#include "ui/settings/SettingsTab.h"

#include <QAbstractListModel>

#include <functional>

namespace talvo {

class Permissions;

class PermissionRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")

public:
    enum Role { TitleRole = Qt::UserRole + 1, DetailRole, GrantedRole };
    enum class Row { microphone, accessibility, speech, systemAudio };

    /// `permissions` must outlive the model; `showSpeechModels` is what "Allow" on speech does.
    PermissionRowsModel(Permissions& permissions, std::function<void()> showSpeechModels, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// "Allow" on `row`.
    Q_INVOKABLE void request(int row);

private:
    bool granted(Row row) const;
    Permissions& m_permissions;
    std::function<void()> m_showSpeechModels;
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
