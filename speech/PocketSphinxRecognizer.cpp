/*
 * Runs one utterance on a PocketSphinx decoder that is either borrowed from a shelf or loaded for
 * this object alone. Construction resets the decoder, mixes the vocabulary into its language model
 * and starts the utterance, in that order. Audio then goes in through process(), the text can be
 * read at any point, and finishUtterance() ends the utterance, which nothing starts again. A step
 * that leaves the decoder in doubt clears its reusable flag, so that the shelf frees it when the
 * lease ends.
 */
#include "speech/PocketSphinxRecognizer.h"

#include "speech/PocketSphinxDecoder.h"

namespace talvo {

PocketSphinxRecognizer::Lease::~Lease() {
    if (shelf && decoder) {
        // The key is copied because the call below moves the decoder away while its key is still
        // needed. Without a shelf, the decoder is simply freed with the lease.
        const PocketSphinxDecoder::Key key = decoder->key;
        shelf->giveBack(key, std::move(decoder));
    }
}

QString PocketSphinxRecognizer::defaultModelFolder() {
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

// Checks only that the files exist; a damaged model passes here and fails when it is loaded. One
// file stands for the whole acoustic model folder.
bool PocketSphinxRecognizer::hasModel(const QString& folder) {
    return QFileInfo(sphinxmodel::acousticModel(folder) + QStringLiteral("/mdef")).isFile() &&
           QFileInfo(sphinxmodel::languageModel(folder)).isFile() &&
           QFileInfo(sphinxmodel::dictionary(folder)).isFile();
}

PocketSphinxRecognizer::PocketSphinxRecognizer(const Config& config) : PocketSphinxRecognizer(config, nullptr) {}

PocketSphinxRecognizer::PocketSphinxRecognizer(const Config& config, const PocketSphinxDecoders& decoders)
    : PocketSphinxRecognizer(config, decoders.m_shelf) {}

// With a shelf this can block, while a warm-up finishes or a lent decoder may come back. If the
// load throws, there is no lease yet, and borrow() has already corrected its own count.
PocketSphinxRecognizer::PocketSphinxRecognizer(const Config& config,
                                               std::shared_ptr<PocketSphinxDecoders::Shelf> shelf)
    : m_lease{shelf, shelf ? shelf->borrow(PocketSphinxDecoder::keyOf(config))
                           : PocketSphinxDecoder::load(PocketSphinxDecoder::keyOf(config))},
      m_decoder(m_lease.decoder.get()) {
    if (!m_decoder->reset()) {
        // The throw destroys the lease, which still hands the decoder back; the cleared flag makes
        // the shelf free it.
        m_decoder->reusable = false;
        throw SpeechError::unavailable();
    }
    // A decoder with a grammar is loaded without a language model, so there is nothing to mix a
    // vocabulary into.
    if (config.grammar.isEmpty())
        favour(config.vocabulary);
    // Must come after the search is chosen: the utterance runs in whichever search is current when
    // it starts.
    if (ps_start_utt(m_decoder->ps) < 0) {
        m_decoder->reusable = false;
        throw SpeechError::unavailable();
    }
    m_inUtterance = true;
}

// This body runs before the members are destroyed, so the utterance is over by the time the lease
// passes the decoder on. The next borrower's reset() expects a decoder between utterances.
PocketSphinxRecognizer::~PocketSphinxRecognizer() {
    if (m_inUtterance)
        ps_end_utt(m_decoder->ps);
}

// The vocabulary's words and phrases are favoured by interpolating the general language model with a
// small one made of them alone: their words, and the word pairs within each phrase, get a real share of
// the probability. Words the general model lacks but the dictionary can pronounce are added to it first;
// words the dictionary cannot pronounce cannot be recognised and are left out.
void PocketSphinxRecognizer::favour(const QStringList& vocabulary) {
    ps_decoder_t* ps = m_decoder->ps;
    ngram_model_t* general = ps_get_lm(ps, m_decoder->baseSearch.constData());
    if (!general)
        return;
    // Anything but letters and apostrophes separates words: "Wi-Fi 6" gives "wi" and "fi", and
    // "don't" stays whole.
    static const QRegularExpression wordPattern(QStringLiteral("[\\p{L}']+"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QList<QStringList> phrases;
    QStringList words; // distinct, in order
    for (const QString& entry : vocabulary) {
        QStringList phrase;
        // One word without a pronunciation drops the whole entry, not just that word.
        bool pronounceable = true;
        auto matches = wordPattern.globalMatch(entry.toLower());
        while (matches.hasNext() && pronounceable) {
            const QString word = matches.next().captured();
            const QByteArray utf8 = word.toUtf8();
            char* phones = ps_lookup_word(ps, utf8.constData());
            if (!phones) {
                pronounceable = false;
                break;
            }
            // A missing word may come back as the invalid id or as the model's own unknown-word
            // id, so both are tested.
            const int32 id = ngram_wid(general, utf8.constData());
            if (id == NGRAM_INVALID_WID || id == ngram_unknown_wid(general)) {
                // The general model keeps the word: a later recogniser must not hear it.
                m_decoder->reusable = false;
                if (ps_add_word(ps, utf8.constData(), phones, TRUE) >= 0)
                    m_addedWords.append(word);
            }
            ckd_free(phones);
            phrase.append(word);
        }
        if (!pronounceable || phrase.isEmpty())
            continue;
        for (const QString& word : phrase)
            if (!words.contains(word))
                words.append(word);
        phrases.append(phrase);
    }
    for (const QStringList& phrase : phrases)
        m_favouredPhrases.append(phrase.join(QLatin1Char(' ')));
    if (phrases.isEmpty())
        return;

    // Bigrams: <s> to each phrase's first word, within phrases, and each last word to </s>.
    QMap<QString, QSet<QString>> followers;
    // Sets drop repeated pairs, so the count below equals the lines written. "new york" and "new
    // jersey" give five: <s> new, new york, new jersey, york </s> and jersey </s>.
    for (const QStringList& phrase : phrases) {
        followers[QStringLiteral("<s>")].insert(phrase.first());
        for (qsizetype i = 0; i + 1 < phrase.size(); ++i)
            followers[phrase[i]].insert(phrase[i + 1]);
        followers[phrase.last()].insert(QStringLiteral("</s>"));
    }
    qsizetype bigrams = 0;
    for (const auto& next : followers)
        bigrams += next.size();
    QString arpa;
    QTextStream out(&arpa);
    // The header must announce the exact number of entries; the 2 stands for <s> and </s>. Three
    // distinct words make five unigrams.
    out << "\\data\\\nngram 1=" << words.size() + 2 << "\nngram 2=" << bigrams << "\n\n\\1-grams:\n";
    // The words and </s> share the probability evenly: with three words each gets 1/4, written as
    // -0.602. <s> gets -99, practically zero, because it only ever starts a sentence. The 0 after
    // each entry is a back-off weight of 1 in logarithms.
    const double unigram = std::log10(1.0 / double(words.size() + 1));
    out << "-99 <s> 0\n" << unigram << " </s> 0\n";
    for (const QString& word : words)
        out << unigram << ' ' << word << " 0\n";
    out << "\n\\2-grams:\n";
    // Followers of the same word share its probability evenly: "york" and "jersey" after "new" get
    // 1/2 each, about -0.301.
    for (auto it = followers.cbegin(); it != followers.cend(); ++it)
        for (const QString& next : it.value())
            out << std::log10(1.0 / double(it.value().size())) << ' ' << it.key() << ' ' << next << "\n";
    out << "\n\\end\\\n";
    out.flush();

    // The library reads the model by file name, so the text must be flushed to disk first. Giving
    // up here or below leaves the base search current, and recognition goes on without the
    // favouring.
    QTemporaryFile file;
    if (!file.open() || file.write(arpa.toUtf8()) < 0 || !file.flush())
        return;
    const QByteArray path = QFile::encodeName(file.fileName());
    // The model only refers to the decoder's log tables; it takes no reference of its own to them.
    ngram_model_t* favoured =
        ngram_model_read(m_decoder->config, path.constData(), NGRAM_ARPA, ps_get_logmath(ps));
    if (!favoured)
        return;
    // The set, and then the search, take their own references to the models.
    ngram_model_t* models[2] = {general, favoured};
    char generalName[] = "general";
    char favouredName[] = "vocabulary";
    char* names[2] = {generalName, favouredName};
    // The weights add up to 1. A pair with probability 1/2 in the small model gains 0.3 × 0.5 =
    // 0.15 on top of 0.7 times its general probability.
    const float32 weights[2] = {0.7f, 0.3f};
    ngram_model_t* set = ngram_model_set_init(m_decoder->config, models, names, weights, 2);
    ngram_model_free(favoured);
    if (!set)
        return;
    // Setting the model only registers the search under its name; the second call makes it
    // current. reset() later returns to the base search and removes this one.
    if (ps_set_lm(ps, PocketSphinxDecoder::favouredSearch, set) == 0)
        ps_set_search(ps, PocketSphinxDecoder::favouredSearch);
    ngram_model_free(set);
}

// A failure is final: each later call returns false without touching the decoder, as does a call
// after the utterance has ended. An empty block counts as success. The search runs as the samples
// arrive, which is what lets hypothesis() give text between calls.
bool PocketSphinxRecognizer::process(const std::int16_t* samples, std::size_t count) {
    if (m_failed || !m_inUtterance)
        return false;
    if (count > 0 && ps_process_raw(m_decoder->ps, samples, count, FALSE, FALSE) < 0) {
        m_failed = true;
        m_decoder->reusable = false;
    }
    return !m_failed;
}

QString PocketSphinxRecognizer::hypothesis() {
    // The result is null while nothing has been recognised, and otherwise belongs to the decoder,
    // so the text is copied out.
    const char* text = ps_get_hyp(m_decoder->ps, nullptr);
    return text ? QString::fromUtf8(text).simplified() : QString();
}

QString PocketSphinxRecognizer::finishUtterance() {
    if (m_inUtterance) {
        ps_end_utt(m_decoder->ps);
        // Clearing the flag keeps the destructor or a second call from ending the utterance twice;
        // a second call just reads the text again.
        m_inUtterance = false;
    }
    return hypothesis();
}

std::vector<RecognizedWord> PocketSphinxRecognizer::words() {
    std::vector<RecognizedWord> out;
    // Held as a double so that the divisions below keep their fractions: at 100 frames per second,
    // frames 20 to 49 become 0.2 to 0.5 seconds.
    const double framesPerSecond = cmd_ln_int32_r(m_decoder->config, "-frate");
    if (framesPerSecond <= 0)
        return out;
    // The iterator is freed by the library when it reaches the end, so leaving this loop early
    // would leak it.
    for (ps_seg_t* seg = ps_seg_iter(m_decoder->ps); seg; seg = ps_seg_next(seg)) {
        const char* raw = ps_seg_word(seg);
        const QString word = raw ? spokenWord(QString::fromUtf8(raw)) : QString();
        if (word.isEmpty())
            continue;
        int first = 0;
        int last = 0;
        ps_seg_frames(seg, &first, &last);
        // Frames are numbered from the start of the utterance; the last one is included.
        out.push_back({word, first / framesPerSecond, (last + 1) / framesPerSecond});
    }
    return out;
}

// Turns "read(2)", a second pronunciation, into "read", and gives an empty string for entries that
// are not speech, such as "<sil>" or "[NOISE]". Only digits in brackets are cut off, so "(NULL)"
// is still whole when it is tested.
QString PocketSphinxRecognizer::spokenWord(const QString& decoderWord) {
    static const QRegularExpression alternative(QStringLiteral("\\(\\d+\\)$"));
    QString word = decoderWord.trimmed();
    word.remove(alternative);
    const bool marker = word.startsWith(QLatin1Char('<')) && word.endsWith(QLatin1Char('>'));
    const bool noise = word.startsWith(QLatin1Char('[')) && word.endsWith(QLatin1Char(']'));
    const bool filler = word.startsWith(QLatin1String("++")) && word.endsWith(QLatin1String("++"));
    const bool null =
        word.startsWith(QLatin1Char('(')) && word.endsWith(QLatin1Char(')')); // grammar's (NULL)
    if (marker || noise || filler || null)
        return {};
    return word;
}

bool PocketSphinxRecognizer::recognizes(const QString& locale) {
    // Only the part before the first underscore or hyphen counts: "en_GB", "en-US" and "EN" pass,
    // an empty locale does not.
    const QString language = locale.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
}

QStringList PocketSphinxRecognizer::supportedLocales() {
    return {QStringLiteral("en_US")};
}

} // namespace talvo
