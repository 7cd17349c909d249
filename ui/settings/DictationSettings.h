#pragma once

// The Dictation tab: the trigger key and hands-free double tap (with the Menu-key row while Menu is the
// trigger), how the text is cleaned up and polished, how it is typed, and which speech engine hears
// it. Whether the language model can polish, and whether a Whisper model is installed, are asked again
// whenever the tab is read.

#include "ui/settings/FnKeyRowModel.h"
#include "ui/settings/SettingsTab.h"

namespace talvo {

class LanguageModel;
class ModelManager;
class Prefs;

class DictationSettings : public SettingsTab {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(talvo::FnKeyRowModel* fnKeyRow READ fnKeyRow CONSTANT FINAL)

public:
    struct Services {
        Prefs* prefs = nullptr;
        FnKeyTakeover* fnKey = nullptr;
        /// The model that polishes dictations.
        LanguageModel* languageModel = nullptr;
        /// Whether a Whisper model is installed decides the engine note.
        ModelManager* models = nullptr;
    };

    /// Every pointer must be set and outlive the tab.
    explicit DictationSettings(Services services, QObject* parent = nullptr);

    FnKeyRowModel* fnKeyRow() const { return m_fnKeyRow; }

    /// The engine picker's row texts, in the order of the choices.
    static QStringList engineNames();
    /// The note under the engine picker.
    static QString engineNote(bool whisperModelInstalled);

private:
    Services m_services;
    FnKeyRowModel* m_fnKeyRow;
};

} // namespace talvo
