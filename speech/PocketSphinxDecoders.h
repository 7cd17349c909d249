#pragma once

// The loaded PocketSphinx decoders that classic recognisers borrow, kept for the next recognition.

#include "speech/ClassicRecognizer.h"

#include <chrono>
#include <memory>

namespace talvo {

struct PocketSphinxDecoder;

/// Loaded PocketSphinx decoders kept for the next recognition. Loading one (acoustic model, dictionary,
/// language model) takes about a second of processor time and, on a slow or busy machine, many seconds of
/// wall time, which a dictation must not wait for. A decoder is lent to one recogniser at a time and
/// comes back when that recogniser is destroyed; it is then set back to the state of a fresh load, so a
/// borrowed decoder hears exactly what a new one would. One free decoder of each kind is kept.
///
/// Decoders differ in what is fixed when they load: the model folder, the grammar and whether silences
/// are heard (word times). The vocabulary is set for each recogniser. A recogniser that finds no free
/// decoder waits for one that is loading ahead (`warmUp`), waits a moment for one that is lent, and
/// otherwise loads its own: a file transcription never holds up a dictation.
///
/// Threads: every member may be called from any thread. Copies share the same decoders, and lent
/// decoders can come back after every copy is gone.
class PocketSphinxDecoders {
public:
    /// How long a recogniser waits for a lent decoder to come back before it loads its own.
    static constexpr std::chrono::milliseconds lentWait{1000};

    PocketSphinxDecoders();

    /// Loads a decoder for `config` on a thread of its own, unless one is free, lent or loading already.
    /// Returns at once; a load that fails is forgotten (the recogniser that needs the decoder then reports
    /// the failure).
    void warmUp(const ClassicRecognizer::Config& config) const;
    /// How many loaded decoders for `config` are free.
    int freeCount(const ClassicRecognizer::Config& config) const;
    /// How many loads were started, those of warm-ups included.
    int loadCount() const;
    /// Waits until no warm-up is loading, at most `timeout`; whether none is.
    bool waitForWarmUps(std::chrono::milliseconds timeout) const;

private:
    friend class PocketSphinxRecognizer;
    struct Shelf;
    std::shared_ptr<Shelf> m_shelf;
};

} // namespace talvo
