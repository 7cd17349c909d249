/*
 * Turns 16-bit audio samples into text through one PocketSphinx decoder and a single utterance.
 * The constructor checks the model files, creates the decoder and picks what it searches with: a
 * grammar if the configuration has one, otherwise the language model, to which the vocabulary is
 * then offered. It opens the utterance last. Samples go in through process(), the text so far can
 * be read between calls, and finishUtterance() closes the utterance for good, since nothing opens
 * another.
 */
#include "audio/PocketSphinxRecognizer.h"

#include "audio/SpeechError.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/ngram_model.h>

namespace talvo {

namespace {

QString acousticModel(const QString& folder) {
    return folder + QStringLiteral("/en-us");
}
QString languageModel(const QString& folder) {
    return folder + QStringLiteral("/en-us.lm.bin");
}
QString dictionary(const QString& folder) {
    return folder + QStringLiteral("/cmudict-en-us.dict");
}

} // namespace

// Holds the two C objects so that a constructor that throws halfway still releases what it had
// made: the recogniser's own destructor does not run then, but this one does. Either pointer may
// be null.
struct PocketSphinxRecognizer::Decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* ps = nullptr;

    ~Decoder() {
        if (ps)
            ps_free(ps);
        if (config)
            cmd_ln_free_r(config);
    }
};

QString PocketSphinxRecognizer::defaultModelFolder() {
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

bool PocketSphinxRecognizer::hasModel(const QString& folder) {
    // Only the presence of the files is tested, with mdef standing for the whole acoustic model
    // folder. A damaged file passes here and shows up when ps_init() fails.
    return QFileInfo(acousticModel(folder) + QStringLiteral("/mdef")).isFile() &&
           QFileInfo(languageModel(folder)).isFile() && QFileInfo(dictionary(folder)).isFile();
}

PocketSphinxRecognizer::PocketSphinxRecognizer(const Config& config)
    : m_decoder(std::make_unique<Decoder>()) {
    // The encoded paths are named locals because the C call below takes bare pointers into them.
    const QByteArray hmm = QFile::encodeName(acousticModel(config.modelFolder));
    const QByteArray lm = QFile::encodeName(languageModel(config.modelFolder));
    const QByteArray dict = QFile::encodeName(dictionary(config.modelFolder));
    const bool grammar = !config.grammar.isEmpty();
    // The decoder logs every step to stderr unless told otherwise; a grammar needs no language model.
    m_decoder->config =
        grammar ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                              "-logfn", "/dev/null", nullptr)
                : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                              "-dict", dict.constData(), "-logfn", "/dev/null", nullptr);
    if (!m_decoder->config || !hasModel(config.modelFolder))
        throw SpeechError::unavailable();
    m_decoder->ps = ps_init(m_decoder->config);
    if (!m_decoder->ps)
        throw SpeechError::unavailable();
    if (grammar) {
        const QByteArray text = config.grammar.toUtf8();
        // The first call compiles the grammar under a name, the second makes that name the active
        // search. The vocabulary is not used in this case.
        if (ps_set_jsgf_string(m_decoder->ps, "grammar", text.constData()) < 0 ||
            ps_set_search(m_decoder->ps, "grammar") < 0)
            throw SpeechError::unavailable();
    } else {
        favour(config.vocabulary);
    }
    if (ps_start_utt(m_decoder->ps) < 0)
        throw SpeechError::unavailable();
    m_inUtterance = true;
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() {
    // Skipped after finishUtterance(), so the utterance is not ended twice. It runs before
    // m_decoder is destroyed, while the decoder still exists.
    if (m_inUtterance)
        ps_end_utt(m_decoder->ps);
}

// The language model knows only some of the words that the pronunciation dictionary can say. Words of
// the vocabulary that the dictionary knows and the model does not are added to the model, so names and
// terms the user listed can come out at all. Words the dictionary cannot pronounce cannot be added.
void PocketSphinxRecognizer::favour(const QStringList& vocabulary) {
    ps_decoder_t* ps = m_decoder->ps;
    ngram_model_t* model = ps_get_lm(ps, ps_get_search(ps));
    if (!model)
        return;
    // Matches runs of letters and apostrophes, so an entry can give several words: "Jean-Luc's
    // X11" is lowercased and yields "jean", "luc's" and "x".
    static const QRegularExpression wordPattern(QStringLiteral("[\\p{L}']+"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> seen;
    for (const QString& entry : vocabulary) {
        auto words = wordPattern.globalMatch(entry.toLower());
        while (words.hasNext()) {
            const QString word = words.next().captured();
            if (seen.contains(word))
                continue;
            seen.insert(word);
            const QByteArray utf8 = word.toUtf8();
            const int32 id = ngram_wid(model, utf8.constData());
            // A word the model lacks comes back as either of two ids, depending on whether the
            // model has an unknown-word entry. Any other id means the model already has it.
            if (id != NGRAM_INVALID_WID && id != ngram_unknown_wid(model))
                continue;
            char* phones = ps_lookup_word(ps, utf8.constData());
            if (!phones)
                continue;
            if (ps_add_word(ps, utf8.constData(), phones, TRUE) >= 0)
                m_addedWords.append(word);
            // The looked-up pronunciation belongs to the caller and came from the library's
            // allocator, so it goes back through the matching free.
            ckd_free(phones);
        }
    }
}

bool PocketSphinxRecognizer::process(const std::int16_t* samples, std::size_t count) {
    if (m_failed || !m_inUtterance)
        return false;
    // The two FALSE arguments ask for the search to run now and say that these samples are only
    // part of the utterance. An error is permanent: later calls return false without reaching the
    // decoder.
    if (count > 0 && ps_process_raw(m_decoder->ps, samples, count, FALSE, FALSE) < 0)
        m_failed = true;
    return !m_failed;
}

QString PocketSphinxRecognizer::hypothesis() {
    // The text stays the decoder's, so it is copied into a QString. Null, when nothing has been
    // recognised, becomes an empty string.
    const char* text = ps_get_hyp(m_decoder->ps, nullptr);
    return text ? QString::fromUtf8(text).simplified() : QString();
}

QString PocketSphinxRecognizer::finishUtterance() {
    if (m_inUtterance) {
        // Ending comes before reading, so the result covers all samples fed in. A repeated call
        // only reads the text again.
        ps_end_utt(m_decoder->ps);
        m_inUtterance = false;
    }
    return hypothesis();
}

} // namespace talvo
