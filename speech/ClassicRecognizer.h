#pragma once

// The recogniser under the classic engine: one decoder that takes the 16 kHz mono samples of one
// utterance and tells what it heard. PocketSphinxRecognizer is the real one; tests may put their own in.
//
// Not thread-safe: one recogniser is driven from one thread at a time.

#include "audio/AudioBlock.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace talvo {

/// One word the recogniser heard, as it writes it, with its times in seconds from the start of the
/// utterance.
struct RecognizedWord {
    QString text;
    double start = 0;
    double end = 0;

    bool operator==(const RecognizedWord&) const = default;
};

class ClassicRecognizer {
public:
    static constexpr int sampleRate = 16000;

    struct Config {
        /// The folder of the acoustic model ("en-us"), the language model ("en-us.lm.bin") and the
        /// pronunciation dictionary ("cmudict-en-us.dict").
        QString modelFolder;
        /// A JSGF grammar; when set, only the sentences it lists can be recognised.
        QString grammar;
        /// Words and phrases to favour.
        QStringList vocabulary;
        /// Whether word times are wanted. The decoder then hears the silences too: skipping them, as it
        /// does for live text, throws its word times off.
        bool wordTimes = false;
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

/// A block of audio at the recogniser's rate as it takes it: the channels mixed down to one, as clipped
/// 16-bit samples. Fills `out`, reusing its memory.
inline void recognizerSamples(const AudioBlock& block, std::vector<std::int16_t>& out) {
    const std::size_t frames = block.frameLength(); // none without channels
    out.resize(frames);
    const float scale = 32768.0f / float(block.channelCount());
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (const auto& channel : block.channels)
            sum += channel[i];
        out[i] = std::int16_t(std::clamp(sum * scale, -32768.0f, 32767.0f));
    }
}

} // namespace talvo
