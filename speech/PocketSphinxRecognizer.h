#pragma once

// The classic recogniser on PocketSphinx with its US English model. The loaded decoders it borrows are
// kept by PocketSphinxDecoders.

#include "speech/ClassicRecognizer.h"
#include "speech/PocketSphinxDecoders.h"

#include <memory>
#include <vector>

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
