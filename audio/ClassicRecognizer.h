#pragma once

// The recogniser under the classic engine: one decoder that takes the 16 kHz mono samples of one
// utterance and tells what it heard. PocketSphinxRecognizer is the real one; tests may put their own in.
//
// Not thread-safe: one recogniser is driven from one thread at a time.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace talvo {

class ClassicRecognizer {
public:
    static constexpr int kSampleRate = 16000;

    struct Config {
        /// The folder of the acoustic model ("en-us"), the language model ("en-us.lm.bin") and the
        /// pronunciation dictionary ("cmudict-en-us.dict").
        QString modelFolder;
        /// A JSGF grammar; when set, only the sentences it lists can be recognised.
        QString grammar;
        /// Words and phrases to favour.
        QStringList vocabulary;
    };

    using Factory = std::function<std::unique_ptr<ClassicRecognizer>(const Config&)>;

    virtual ~ClassicRecognizer() = default;

    /// Adds samples of the utterance; false when the decoder failed (nothing more can be recognised).
    virtual bool process(const std::int16_t* samples, std::size_t count) = 0;
    /// The best text for what was heard so far.
    virtual QString hypothesis() = 0;
    /// Ends the utterance and returns its final text.
    virtual QString finishUtterance() = 0;
};

} // namespace talvo
