#pragma once

// The classic recogniser on PocketSphinx with its US English model, and the loaded decoders it keeps for
// the next recognition.

#include "speech/ClassicRecognizer.h"

#include <chrono>
#include <memory>
#include <vector>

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

class PocketSphinxRecognizer : public ClassicRecognizer {
public:
    /// Where Debian's pocketsphinx-en-us package puts the model.
    static QString defaultModelFolder();
    /// Whether the folder holds the acoustic model, the language model and the dictionary.
    static bool hasModel(const QString& folder);

    /// Loads the model and starts an utterance. Throws SpeechError::unavailable when the decoder cannot be
    /// made (missing or damaged model, a grammar that does not parse).
    explicit PocketSphinxRecognizer(const Config& config);
    /// The same with a decoder borrowed from `decoders`, loaded only when none is free; it goes back when
    /// this recogniser is destroyed.
    PocketSphinxRecognizer(const Config& config, const PocketSphinxDecoders& decoders);
    ~PocketSphinxRecognizer() override;

    bool process(const std::int16_t* samples, std::size_t count) override;
    QString hypothesis() override;
    QString finishUtterance() override;

    /// The words of the finished utterance with their times (trustworthy for the decoder's first utterance);
    /// silences, fillers, noise marks and sentence markers are left out, and alternative pronunciations carry
    /// the plain word.
    std::vector<RecognizedWord> words();
    /// A word as the decoder writes it, as the user should read it: "read(2)" gives "read"; markers
    /// ("<s>", "</s>", "<sil>", a grammar's "(NULL)") and fillers ("[NOISE]", "++UM++") give the empty text.
    static QString spokenWord(const QString& decoderWord);
    /// Whether the model recognises the language of a locale identifier ("en_US", "en-GB"): English only.
    static bool recognizes(const QString& locale);
    /// The locale identifiers of the languages the model recognises.
    static QStringList supportedLocales();

    /// The words of the vocabulary that the language model lacked and that were added to it.
    QStringList addedWords() const { return m_addedWords; }
    /// The vocabulary entries that are favoured, as the words the recogniser writes; entries with a word
    /// the dictionary cannot pronounce are left out.
    QStringList favouredPhrases() const { return m_favouredPhrases; }

private:
    // A decoder and the shelf it goes back to (none for a decoder of its own, which is freed).
    struct Lease {
        std::shared_ptr<PocketSphinxDecoders::Shelf> shelf;
        std::unique_ptr<PocketSphinxDecoder> decoder;
        ~Lease();
    };

    PocketSphinxRecognizer(const Config& config, std::shared_ptr<PocketSphinxDecoders::Shelf> shelf);
    void favour(const QStringList& vocabulary);

    Lease m_lease;
    PocketSphinxDecoder* m_decoder;
    bool m_inUtterance = false;
    bool m_failed = false;
    QStringList m_addedWords;
    QStringList m_favouredPhrases;
};

} // namespace talvo
