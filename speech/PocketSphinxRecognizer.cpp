#include "speech/PocketSphinxRecognizer.h"

#include "speech/SpeechError.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/jsgf.h>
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

// Makes the grammar's public rule the decoder's search `name`. The library's own ps_set_jsgf_string()
// does the same but never frees the parsed grammar, so each decoder with a grammar would leak it.
bool setGrammar(ps_decoder_t* ps, const char* name, const QByteArray& text) {
    jsgf_t* grammar = jsgf_parse_string(text.constData(), nullptr);
    if (!grammar)
        return false;
    bool set = false;
    if (jsgf_rule_t* rule = jsgf_get_public_rule(grammar)) {
        const float lw = float(cmd_ln_float32_r(ps_get_config(ps), "-lw"));
        if (fsg_model_t* fsg = jsgf_build_fsg(grammar, rule, ps_get_logmath(ps), lw)) {
            set = ps_set_fsg(ps, name, fsg) == 0; // the search keeps its own reference
            fsg_model_free(fsg);
        }
    }
    jsgf_grammar_free(grammar);
    return set;
}

// The name of the decoder's one search (its language model's or its grammar's). ps_get_search() would
// tell the current one but leaks the library's hash iterator on each call.
QByteArray onlySearch(ps_decoder_t* ps) {
    QByteArray name;
    if (ps_search_iter_t* searches = ps_search_iter(ps)) {
        name = ps_search_iter_val(searches);
        ps_search_iter_free(searches);
    }
    return name;
}

} // namespace

// One loaded decoder. What it keeps from one utterance to the next is put back by `reset`: the stream (the
// noise estimate and the frame numbers, which would otherwise run on from the last utterance), the cepstral
// mean of a fresh load (the mean learnt from the last utterance throws the next one off: a grammar's
// sentence after a shorter one was not recognised at all), and the search with no vocabulary.
struct PocketSphinxDecoder {
    struct Key {
        QString modelFolder;
        QString grammar;
        bool wordTimes = false;
        bool operator==(const Key&) const = default;
    };

    Key key;
    cmd_ln_t* config = nullptr;
    ps_decoder_t* ps = nullptr;
    QByteArray baseSearch;
    std::vector<mfcc_t> initialMean;
    // False once the decoder holds something a fresh load would not: words added to its language model,
    // or a failure in the middle of an utterance. It is then freed, not lent again.
    bool reusable = true;

    PocketSphinxDecoder() = default;
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;
    ~PocketSphinxDecoder() {
        if (ps)
            ps_free(ps);
        if (config)
            cmd_ln_free_r(config);
    }

    static Key keyOf(const ClassicRecognizer::Config& config) {
        return {config.modelFolder, config.grammar, config.wordTimes};
    }

    // Throws SpeechError::unavailable when the model is missing or damaged or the grammar does not parse.
    static std::unique_ptr<PocketSphinxDecoder> load(const Key& key) {
        // The library logs every step; it would also reopen a shared log file at each load, which is not
        // safe while another thread loads or decodes. Logging is off for the whole process instead.
        static std::once_flag quiet;
        std::call_once(quiet, [] { err_set_logfp(nullptr); });

        auto decoder = std::make_unique<PocketSphinxDecoder>();
        decoder->key = key;
        const QByteArray hmm = QFile::encodeName(acousticModel(key.modelFolder));
        const QByteArray lm = QFile::encodeName(languageModel(key.modelFolder));
        const QByteArray dict = QFile::encodeName(dictionary(key.modelFolder));
        const bool grammar = !key.grammar.isEmpty();
        // A grammar needs no language model.
        decoder->config = grammar ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
                                                dict.constData(), nullptr)
                                  : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm",
                                                lm.constData(), "-dict", dict.constData(), nullptr);
        if (!decoder->config || !PocketSphinxRecognizer::hasModel(key.modelFolder))
            throw SpeechError::unavailable();
        if (key.wordTimes)
            cmd_ln_set_boolean_r(decoder->config, "-remove_silence", FALSE);
        decoder->ps = ps_init(decoder->config);
        if (!decoder->ps)
            throw SpeechError::unavailable();
        if (grammar) {
            const QByteArray text = key.grammar.toUtf8();
            if (!setGrammar(decoder->ps, "grammar", text) || ps_set_search(decoder->ps, "grammar") < 0)
                throw SpeechError::unavailable();
        }
        decoder->baseSearch = onlySearch(decoder->ps);
        if (decoder->baseSearch.isEmpty())
            throw SpeechError::unavailable();
        feat_t* features = ps_get_feat(decoder->ps);
        decoder->initialMean.resize(std::size_t(feat_cepsize(features)));
        cmn_live_get(features->cmn_struct, decoder->initialMean.data());
        return decoder;
    }

    // Back to the state of a fresh load, between utterances.
    bool reset() {
        if (ps_start_stream(ps) < 0 || ps_set_search(ps, baseSearch.constData()) < 0)
            return false;
        ps_unset_search(ps, favouredSearch); // a previous vocabulary's, if any
        cmn_live_set(ps_get_feat(ps)->cmn_struct, initialMean.data());
        return true;
    }

    static constexpr const char* favouredSearch = "favoured";
};

struct PocketSphinxDecoders::Shelf {
    using Key = PocketSphinxDecoder::Key;
    struct Slot {
        Key key;
        std::vector<std::unique_ptr<PocketSphinxDecoder>> free;
        int lent = 0;
        int warming = 0; // warm-up loads running
        int claimed = 0; // of those, how many a recogniser waits for
    };

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::list<Slot> kinds; // a list: a waiting recogniser holds on to its slot
    int loads = 0;

    Slot& slot(const Key& key) {
        for (Slot& s : kinds)
            if (s.key == key)
                return s;
        kinds.push_back(Slot{key, {}, 0, 0, 0});
        return kinds.back();
    }

    // A free decoder for `key`, waiting for a warm-up under way or, briefly, for a lent one; else a new
    // load on the calling thread. Throws what the load throws.
    std::unique_ptr<PocketSphinxDecoder> borrow(const Key& key) {
        std::unique_lock guard(lock);
        Slot& s = slot(key);
        bool waitedForLent = false;
        for (;;) {
            if (!s.free.empty()) {
                std::unique_ptr<PocketSphinxDecoder> decoder = std::move(s.free.back());
                s.free.pop_back();
                ++s.lent;
                return decoder;
            }
            if (s.warming > s.claimed) {
                ++s.claimed;
                changed.wait(guard, [&s] { return !s.free.empty() || s.warming == 0; });
                --s.claimed;
                continue;
            }
            if (s.lent > 0 && !waitedForLent) {
                waitedForLent = true;
                changed.wait_for(guard, lentWait, [&s] { return !s.free.empty(); });
                continue;
            }
            break;
        }
        ++loads;
        ++s.lent; // counted now: a load that fails gives it back below
        guard.unlock();
        try {
            return PocketSphinxDecoder::load(key);
        } catch (...) {
            giveBack(key, nullptr);
            throw;
        }
    }

    // Keeps `decoder` as the kind's free one if it may be lent again and none is free; else hands it back
    // to be freed. Called under the lock.
    static std::unique_ptr<PocketSphinxDecoder> shelve(Slot& s, std::unique_ptr<PocketSphinxDecoder> decoder) {
        if (!decoder || !decoder->reusable || !s.free.empty())
            return decoder;
        s.free.push_back(std::move(decoder));
        return nullptr;
    }

    // A lent decoder comes back (none: the load for it failed). One free decoder of a kind is kept.
    void giveBack(const Key& key, std::unique_ptr<PocketSphinxDecoder> decoder) {
        std::unique_ptr<PocketSphinxDecoder> unwanted;
        {
            std::lock_guard guard(lock);
            Slot& s = slot(key);
            --s.lent;
            unwanted = shelve(s, std::move(decoder));
        }
        changed.notify_all();
        // Freed outside the lock: freeing a model takes a moment.
    }

    void warmUp(const std::shared_ptr<Shelf>& self, const Key& key) {
        {
            std::lock_guard guard(lock);
            Slot& s = slot(key);
            if (!s.free.empty() || s.lent > 0 || s.warming > 0)
                return;
            ++s.warming;
            ++loads;
        }
        std::thread([self, key] {
            std::unique_ptr<PocketSphinxDecoder> decoder;
            try {
                decoder = PocketSphinxDecoder::load(key);
            } catch (...) {
            }
            std::unique_ptr<PocketSphinxDecoder> unwanted;
            {
                std::lock_guard guard(self->lock);
                Slot& s = self->slot(key);
                --s.warming;
                unwanted = shelve(s, std::move(decoder));
            }
            self->changed.notify_all();
        }).detach();
    }
};

PocketSphinxDecoders::PocketSphinxDecoders() : m_shelf(std::make_shared<Shelf>()) {}

void PocketSphinxDecoders::warmUp(const ClassicRecognizer::Config& config) const {
    m_shelf->warmUp(m_shelf, PocketSphinxDecoder::keyOf(config));
}

int PocketSphinxDecoders::freeCount(const ClassicRecognizer::Config& config) const {
    std::lock_guard guard(m_shelf->lock);
    return int(m_shelf->slot(PocketSphinxDecoder::keyOf(config)).free.size());
}

int PocketSphinxDecoders::loadCount() const {
    std::lock_guard guard(m_shelf->lock);
    return m_shelf->loads;
}

bool PocketSphinxDecoders::waitForWarmUps(std::chrono::milliseconds timeout) const {
    Shelf& shelf = *m_shelf;
    std::unique_lock guard(shelf.lock);
    return shelf.changed.wait_for(guard, timeout, [&shelf] {
        return std::all_of(shelf.kinds.begin(), shelf.kinds.end(),
                           [](const Shelf::Slot& s) { return s.warming == 0; });
    });
}

PocketSphinxRecognizer::Lease::~Lease() {
    if (shelf && decoder) {
        const PocketSphinxDecoder::Key key = decoder->key;
        shelf->giveBack(key, std::move(decoder));
    }
}

QString PocketSphinxRecognizer::defaultModelFolder() {
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

bool PocketSphinxRecognizer::hasModel(const QString& folder) {
    return QFileInfo(acousticModel(folder) + QStringLiteral("/mdef")).isFile() &&
           QFileInfo(languageModel(folder)).isFile() && QFileInfo(dictionary(folder)).isFile();
}

PocketSphinxRecognizer::PocketSphinxRecognizer(const Config& config) : PocketSphinxRecognizer(config, nullptr) {}

PocketSphinxRecognizer::PocketSphinxRecognizer(const Config& config, const PocketSphinxDecoders& decoders)
    : PocketSphinxRecognizer(config, decoders.m_shelf) {}

PocketSphinxRecognizer::PocketSphinxRecognizer(const Config& config,
                                               std::shared_ptr<PocketSphinxDecoders::Shelf> shelf)
    : m_lease{shelf, shelf ? shelf->borrow(PocketSphinxDecoder::keyOf(config))
                           : PocketSphinxDecoder::load(PocketSphinxDecoder::keyOf(config))},
      m_decoder(m_lease.decoder.get()) {
    if (!m_decoder->reset()) {
        m_decoder->reusable = false;
        throw SpeechError::unavailable();
    }
    if (config.grammar.isEmpty())
        favour(config.vocabulary);
    if (ps_start_utt(m_decoder->ps) < 0) {
        m_decoder->reusable = false;
        throw SpeechError::unavailable();
    }
    m_inUtterance = true;
}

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
    static const QRegularExpression wordPattern(QStringLiteral("[\\p{L}']+"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QList<QStringList> phrases;
    QStringList words; // distinct, in order
    for (const QString& entry : vocabulary) {
        QStringList phrase;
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
    out << "\\data\\\nngram 1=" << words.size() + 2 << "\nngram 2=" << bigrams << "\n\n\\1-grams:\n";
    const double unigram = std::log10(1.0 / double(words.size() + 1));
    out << "-99 <s> 0\n" << unigram << " </s> 0\n";
    for (const QString& word : words)
        out << unigram << ' ' << word << " 0\n";
    out << "\n\\2-grams:\n";
    for (auto it = followers.cbegin(); it != followers.cend(); ++it)
        for (const QString& next : it.value())
            out << std::log10(1.0 / double(it.value().size())) << ' ' << it.key() << ' ' << next << "\n";
    out << "\n\\end\\\n";
    out.flush();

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
    const float32 weights[2] = {0.7f, 0.3f};
    ngram_model_t* set = ngram_model_set_init(m_decoder->config, models, names, weights, 2);
    ngram_model_free(favoured);
    if (!set)
        return;
    if (ps_set_lm(ps, PocketSphinxDecoder::favouredSearch, set) == 0)
        ps_set_search(ps, PocketSphinxDecoder::favouredSearch);
    ngram_model_free(set);
}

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
    const char* text = ps_get_hyp(m_decoder->ps, nullptr);
    return text ? QString::fromUtf8(text).simplified() : QString();
}

QString PocketSphinxRecognizer::finishUtterance() {
    if (m_inUtterance) {
        ps_end_utt(m_decoder->ps);
        m_inUtterance = false;
    }
    return hypothesis();
}

std::vector<RecognizedWord> PocketSphinxRecognizer::words() {
    std::vector<RecognizedWord> out;
    const double framesPerSecond = cmd_ln_int32_r(m_decoder->config, "-frate");
    if (framesPerSecond <= 0)
        return out;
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
    const QString language = locale.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
}

QStringList PocketSphinxRecognizer::supportedLocales() {
    return {QStringLiteral("en_US")};
}

} // namespace talvo
