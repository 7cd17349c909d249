#include "ui/settings/PermissionSettings.h"

#include "model/Permissions.h"


namespace talvo {

namespace {

struct RowText {
    const char* title;
    const char* detail;
};

// What each permission means here: the sound server's input, the X server's key extensions, an
// installed speech model, and the monitor of the default output.
constexpr RowText texts[] = {
    {"Microphone", "To hear you dictate and record."},
    {"Accessibility", "To notice the dictation key and type into other apps."},
    {"Speech Recognition", "For the on-device speech engine."},
    {"System Audio Recording", "Only to record the other side of calls. Talvo never records your screen."},
};

} // namespace

PermissionRowsModel::PermissionRowsModel(Permissions& permissions, std::function<void()> showSpeechModels,
                                         QObject* parent)
    : QAbstractListModel(parent), m_permissions(permissions), m_showSpeechModels(std::move(showSpeechModels)) {
    const auto follow = [this](void (Permissions::*signal)(), Row row) {
        connect(&m_permissions, signal, this, [this, row] {
            const QModelIndex at = index(int(row));
            emit dataChanged(at, at, {GrantedRole});
        });
    };
    follow(&Permissions::microphoneGrantedChanged, Row::microphone);
    follow(&Permissions::accessibilityGrantedChanged, Row::accessibility);
    follow(&Permissions::speechGrantedChanged, Row::speech);
    follow(&Permissions::screenGrantedChanged, Row::systemAudio);
}

int PermissionRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

bool PermissionRowsModel::granted(Row row) const {
    switch (row) {
    case Row::microphone:
        return m_permissions.microphoneGranted();
    case Row::accessibility:
        return m_permissions.accessibilityGranted();
    case Row::speech:
        return m_permissions.speechGranted();
    case Row::systemAudio:
        return m_permissions.screenGranted();
    }
    return false;
}

QVariant PermissionRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case TitleRole:
        return QString::fromUtf8(texts[index.row()].title);
    case DetailRole:
        return QString::fromUtf8(texts[index.row()].detail);
    case GrantedRole:
        return granted(Row(index.row()));
    default:
        return {};
    }
}

QHash<int, QByteArray> PermissionRowsModel::roleNames() const {
    return {{TitleRole, "title"}, {DetailRole, "detail"}, {GrantedRole, "granted"}};
}

void PermissionRowsModel::request(int row) {
    switch (Row(row)) {
    case Row::microphone:
        m_permissions.requestMicrophoneSoon();
        return;
    case Row::accessibility:
        m_permissions.requestAccessibility();
        return;
    case Row::speech:
        // Speech is allowed by a model: the place to get one is the model picker.
        if (m_showSpeechModels)
            m_showSpeechModels();
        m_permissions.refreshPermissions();
        return;
    case Row::systemAudio:
        m_permissions.requestScreenRecording();
        return;
    }
}

PermissionSettings::PermissionSettings(Permissions& permissions, std::function<void()> showSpeechModels,
                                       QObject* parent)
    : SettingsTab(QStringLiteral("Permissions"), QStringLiteral("lock.shield"), parent), m_permissions(permissions),
      m_rows(new PermissionRowsModel(permissions, std::move(showSpeechModels), this)) {
    addSection({}, {slotRow(QStringLiteral("permissionRows"))});
}

void PermissionSettings::appeared() {
    m_permissions.refreshPermissions();
    SettingsTab::appeared();
}

} // namespace talvo
