#pragma once

// The settings window's content: its six tabs, in order, and the one shown. Changing the tab makes
// the new one read what it shows again. Main thread only.

#include "ui/settings/DictationSettings.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/settings/IntegrationSettings.h"
#include "ui/settings/LanguageSettings.h"
#include "ui/settings/PermissionSettings.h"
#include "ui/settings/RecordingSettings.h"

namespace talvo {

class Permissions;
class Prefs;

class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QQmlListProperty<talvo::SettingsTab> tabs READ tabList CONSTANT FINAL)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged FINAL)
    Q_PROPERTY(talvo::GeneralSettings* general READ general CONSTANT FINAL)
    Q_PROPERTY(talvo::DictationSettings* dictation READ dictation CONSTANT FINAL)
    Q_PROPERTY(talvo::LanguageSettings* languages READ languages CONSTANT FINAL)
    Q_PROPERTY(talvo::RecordingSettings* recording READ recording CONSTANT FINAL)
    Q_PROPERTY(talvo::IntegrationSettings* integrations READ integrations CONSTANT FINAL)
    Q_PROPERTY(talvo::PermissionSettings* permissions READ permissions CONSTANT FINAL)

public:
    enum Tab { generalTab, dictationTab, languagesTab, recordingTab, integrationsTab, permissionsTab, tabCount };
    Q_ENUM(Tab)

    struct Services {
        Prefs* prefs = nullptr;
        Permissions* permissions = nullptr;
        GeneralSettings::Services general;
        DictationSettings::Services dictation;
        LanguageSettings::Services languages;
        IntegrationSettings::Services integrations;
    };

    /// Every pointer must be set (the tabs' too, `prefs` aside, which is taken from here) and outlive
    /// the model.
    explicit SettingsModel(Services services, QObject* parent = nullptr);

    QQmlListProperty<SettingsTab> tabList();
    SettingsTab* tab(int index) const { return m_tabs.value(index); }
    int currentTab() const { return m_current; }
    void setCurrentTab(int index);
    /// The next (`step` 1) or previous (-1) tab, round the ends.
    Q_INVOKABLE void stepTab(int step);
    /// The shown tab came on screen (the window opened): it reads what it shows again.
    void currentTabAppeared();
    /// The shown tab left the screen (the window closed).
    void currentTabDisappeared();
    /// Shows the Languages tab, whose speech-model picker takes the focus: where a speech model is got.
    void showSpeechModels();

    GeneralSettings* general() const { return m_general; }
    DictationSettings* dictation() const { return m_dictation; }
    LanguageSettings* languages() const { return m_languages; }
    RecordingSettings* recording() const { return m_recording; }
    IntegrationSettings* integrations() const { return m_integrations; }
    PermissionSettings* permissions() const { return m_permissions; }

signals:
    void currentTabChanged();
    /// The Languages tab was opened to get a speech model: its picker takes the focus.
    void speechModelsRequested();

private:
    GeneralSettings* m_general;
    DictationSettings* m_dictation;
    LanguageSettings* m_languages;
    RecordingSettings* m_recording;
    IntegrationSettings* m_integrations;
    PermissionSettings* m_permissions;
    QList<SettingsTab*> m_tabs;
    int m_current = generalTab;
};

} // namespace talvo
