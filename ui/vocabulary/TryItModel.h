#pragma once

// The Try-it card of the Words page: what dictation would type for a sample the user writes, cleaned as
// for no particular application and without the language model's polish. The result is worked out
// again on every change of the sample and of everything the clean-up reads (its settings, the
// dictionary, the snippets, the dictation language), on the main thread: it costs well under a frame
// (see bench_vocabulary). Main thread only.

#include "model/DictationLanguages.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace talvo {

class Library;
class Prefs;

class TryItModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Words page")
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged FINAL)
    /// Empty when the sample is blank or cleans to nothing.
    Q_PROPERTY(QString output READ output NOTIFY outputChanged FINAL)
    /// What the card shows of `output`: its start when it is too long to lay out at every keystroke (a
    /// snippet of megabytes).
    Q_PROPERTY(QString shownOutput READ shownOutput NOTIFY outputChanged FINAL)

public:
    struct Services {
        Library* library = nullptr;
        Prefs* prefs = nullptr;
        /// Whether a Whisper model is installed, which decides the language while Whisper may serve.
        InstalledWhisperModelQuery hasInstalledWhisperModel;
        /// The spell checker's test the dictionary's correction by sound asks; empty: no word is known.
        std::function<bool(const QString&)> isKnownWord;
    };

    /// `library` and `prefs` must be set and outlive the model.
    explicit TryItModel(Services services, QObject* parent = nullptr);

    QString input() const { return m_input; }
    void setInput(const QString& input);
    QString output() const { return m_output; }
    QString shownOutput() const;

public slots:
    /// Cleans the sample again; for changes the model cannot see (a Whisper model installed).
    void refresh();

signals:
    void inputChanged();
    void outputChanged();

private:
    Services m_services;
    QString m_input;
    QString m_output;
};

} // namespace talvo
