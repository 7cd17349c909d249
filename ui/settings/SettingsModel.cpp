/*
 * Creates the six tabs as its children, hands them the shared preferences and keeps track of the
 * one shown. Every switch goes through setCurrentTab(), which tells the old tab it left before the
 * new one reads its settings.
 */
#include "ui/settings/SettingsModel.h"

namespace talvo {

namespace {

template <typename S>
S withPrefs(S services, Prefs* prefs) {
    // Overwrites whatever the caller put in the tab's own `prefs`, so all tabs work on the same
    // object.
    services.prefs = prefs;
    return services;
}

} // namespace

SettingsModel::SettingsModel(Services services, QObject* parent)
    : QObject(parent), m_general(new GeneralSettings(withPrefs(services.general, services.prefs), this)),
      m_dictation(new DictationSettings(withPrefs(services.dictation, services.prefs), this)),
      m_languages(new LanguageSettings(withPrefs(services.languages, services.prefs), this)),
      m_recording(new RecordingSettings(*services.prefs, this)),
      m_integrations(new IntegrationSettings(withPrefs(services.integrations, services.prefs), this)),
      m_permissions(new PermissionSettings(*services.permissions, [this] { showSpeechModels(); }, this)) {
    // Must follow the order of the Tab enum, whose values index this list.
    m_tabs = {m_general, m_dictation, m_languages, m_recording, m_integrations, m_permissions};
}

QQmlListProperty<SettingsTab> SettingsModel::tabList() { return QQmlListProperty<SettingsTab>(this, &m_tabs); }

void SettingsModel::setCurrentTab(int index) {
    if (index < 0 || index >= m_tabs.size() || index == m_current)
        return;
    m_tabs[m_current]->disappeared();
    m_current = index;
    emit currentTabChanged();
    currentTabAppeared();
}

void SettingsModel::stepTab(int step) {
    const int count = int(m_tabs.size());
    // The second remainder keeps the index positive: from tab 0, step -1 gives (-1 + 6) % 6 = 5.
    setCurrentTab(((m_current + step) % count + count) % count);
}

void SettingsModel::showSpeechModels() {
    setCurrentTab(languagesTab);
    // Sent even when the Languages tab was already shown and the call above did nothing.
    emit speechModelsRequested();
}

void SettingsModel::currentTabAppeared() { m_tabs[m_current]->appeared(); }

void SettingsModel::currentTabDisappeared() { m_tabs[m_current]->disappeared(); }

} // namespace talvo
