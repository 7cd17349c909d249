#pragma once

// The classic recogniser on PocketSphinx with its US English model.

#include "audio/ClassicRecognizer.h"

#include <memory>

namespace talvo {

class PocketSphinxRecognizer : public ClassicRecognizer {
public:
    /// Where Debian's pocketsphinx-en-us package puts the model.
    static QString defaultModelFolder();
    /// Whether the folder holds the acoustic model, the language model and the dictionary.
    static bool hasModel(const QString& folder);

    /// Loads the model and starts an utterance. Throws SpeechError::unavailable when the decoder cannot be
    /// made (missing or damaged model, a grammar that does not parse).
    explicit PocketSphinxRecognizer(const Config& config);
    ~PocketSphinxRecognizer() override;

    bool process(const std::int16_t* samples, std::size_t count) override;
    QString hypothesis() override;
    QString finishUtterance() override;

    /// The words of the vocabulary that were added to the language model (for diagnostics and tests).
    QStringList addedWords() const { return m_addedWords; }

private:
    void favour(const QStringList& vocabulary);

    struct Decoder;
    std::unique_ptr<Decoder> m_decoder;
    bool m_inUtterance = false;
    bool m_failed = false;
    QStringList m_addedWords;
};

} // namespace talvo
