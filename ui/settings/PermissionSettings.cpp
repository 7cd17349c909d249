#include "ui/settings/PermissionSettings.h"

#include "model/Permissions.h"
#include "platform/Notifications.h"
#include "ui/kit/Texts.h"

#include <QPointer>

namespace talvo {

QList<PermissionRowsModel::Entry> PermissionRowsModel::settingsRows() {
    // What each permission means here: the sound server's input, the X server's key extensions, an
    // installed speech model, and the monitor of the default output.
    return {
        {Row::microphone, QStringLiteral("Microphone"), QStringLiteral("To hear you dictate and record.")},
        {Row::accessibility, QStringLiteral("Accessibility"),
         QStringLiteral("To notice the dictation key and type into other apps.")},
        {Row::speech, QStringLiteral("Speech Recognition"),
         QStringLiteral("For the on-device speech engine.")},
        {Row::systemAudio, QStringLiteral("System Audio Recording"),
         QStringLiteral("Only to record the other side of calls. Talvo never records your screen.")},
    };
}

PermissionRowsModel::PermissionRowsModel(Services services, QList<Entry> rows, QObject* parent)
    : QAbstractListModel(parent), m_services(std::move(services)), m_rows(std::move(rows)) {
    Permissions* permissions = m_services.permissions;
    const auto follow = [this, permissions](void (Permissions::*signal)(), Row row) {
        connect(permissions, signal, this, [this, row] { changed(row); });
    };
    follow(&Permissions::microphoneGrantedChanged, Row::microphone);
    follow(&Permissions::accessibilityGrantedChanged, Row::accessibility);
    connect(permissions, &Permissions::accessibilityProblemChanged, this,
            [this] { changed(Row::accessibility); });
    follow(&Permissions::speechGrantedChanged, Row::speech);
    follow(&Permissions::screenGrantedChanged, Row::systemAudio);
}

void PermissionRowsModel::changed(Row row) {
    if (granted(row))
        m_hinted.remove(int(row));
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].row == row) {
            const QModelIndex at = index(i);
            emit dataChanged(at, at, {GrantedRole, DetailRole, HintRole});
        }
    }
}

int PermissionRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

bool PermissionRowsModel::granted(Row row) const {
    const Permissions& permissions = *m_services.permissions;
    switch (row) {
    case Row::microphone:
        return permissions.microphoneGranted();
    case Row::accessibility:
        return permissions.accessibilityGranted();
    case Row::speech:
        return permissions.speechGranted();
    case Row::systemAudio:
        return permissions.screenGranted();
    case Row::notifications:
        return m_notificationsGranted;
    }
    return false;
}

QVariant PermissionRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Entry& entry = m_rows[index.row()];
    switch (role) {
    case TitleRole:
        return entry.title;
    case DetailRole:
        // What fails and how to fix it says more than why the permission is needed.
        if (entry.row == Row::accessibility && !granted(entry.row) &&
            !m_services.permissions->accessibilityProblem().isEmpty())
            return m_services.permissions->accessibilityProblem();
        return entry.detail;
    case GrantedRole:
        return granted(entry.row);
    case HintRole:
        return m_hinted.contains(int(entry.row)) && !granted(entry.row) ? Texts::accessibilityHowTo() : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> PermissionRowsModel::roleNames() const {
    return {{TitleRole, "title"}, {DetailRole, "detail"}, {GrantedRole, "granted"}, {HintRole, "hint"}};
}

void PermissionRowsModel::request(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    Permissions& permissions = *m_services.permissions;
    switch (m_rows[row].row) {
    case Row::microphone:
        permissions.requestMicrophoneSoon();
        return;
    case Row::accessibility:
        // Nothing to open: the row says what to do instead of a button that does nothing.
        if (!permissions.requestAccessibility() && !m_hinted.contains(int(Row::accessibility))) {
            m_hinted.insert(int(Row::accessibility));
            changed(Row::accessibility);
        }
        return;
    case Row::speech:
        // Speech is allowed by a model: the place to get one is the model picker.
        if (m_services.showSpeechModels)
            m_services.showSpeechModels();
        permissions.refreshPermissions();
        return;
    case Row::systemAudio:
        permissions.requestScreenRecording();
        return;
    case Row::notifications:
        // Nothing to allow: a server may have started since the last look.
        checkNotifications();
        return;
    }
}

void PermissionRowsModel::checkNotifications() {
    // One question at a time: a server that hangs must not pile up calls from the poll.
    if (!m_services.notifications || m_checkingNotifications)
        return;
    m_checkingNotifications = true;
    // The answer may come after the rows are gone.
    m_services.notifications->checkServer([self = QPointer<PermissionRowsModel>(this)](bool answers) {
        if (!self)
            return;
        self->m_checkingNotifications = false;
        if (self->m_notificationsGranted == answers)
            return;
        self->m_notificationsGranted = answers;
        self->changed(Row::notifications);
    });
}

PermissionSettings::PermissionSettings(Permissions& permissions, std::function<void()> showSpeechModels,
                                       QObject* parent)
    : SettingsTab(QStringLiteral("Permissions"), QStringLiteral("lock.shield"), parent),
      m_permissions(permissions),
      m_rows(new PermissionRowsModel({&permissions, std::move(showSpeechModels), nullptr},
                                     PermissionRowsModel::settingsRows(), this)) {
    addSection({}, {slotRow(QStringLiteral("permissionRows"))});
}

void PermissionSettings::appeared() {
    m_permissions.refreshPermissions();
    SettingsTab::appeared();
}

} // namespace talvo
