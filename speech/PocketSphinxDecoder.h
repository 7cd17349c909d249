#pragma once

// Inside the speech library only: one loaded PocketSphinx decoder and the shelf that keeps loaded
// decoders for the next recognition, shared by the recogniser (which borrows) and the decoder cache.

#include "speech/PocketSphinxDecoders.h"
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

// Where the parts of a model lie in its folder, and the library calls the decoder needs in leak-free form.
namespace sphinxmodel {

inline QString acousticModel(const QString& folder) {
    return folder + QStringLiteral("/en-us");
}
inline QString languageModel(const QString& folder) {
    return folder + QStringLiteral("/en-us.lm.bin");
}
inline QString dictionary(const QString& folder) {
    return folder + QStringLiteral("/cmudict-en-us.dict");
}

// Makes the grammar's public rule the decoder's search `name`. The library's own ps_set_jsgf_string()
// does the same but never frees the parsed grammar, so each decoder with a grammar would leak it.
inline bool setGrammar(ps_decoder_t* ps, const char* name, const QByteArray& text) {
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
inline QByteArray onlySearch(ps_decoder_t* ps) {
    QByteArray name;
    if (ps_search_iter_t* searches = ps_search_iter(ps)) {
        name = ps_search_iter_val(searches);
        ps_search_iter_free(searches);
    }
    return name;
}

} // namespace sphinxmodel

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
        const QByteArray hmm = QFile::encodeName(sphinxmodel::acousticModel(key.modelFolder));
        const QByteArray lm = QFile::encodeName(sphinxmodel::languageModel(key.modelFolder));
        const QByteArray dict = QFile::encodeName(sphinxmodel::dictionary(key.modelFolder));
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
            if (!sphinxmodel::setGrammar(decoder->ps, "grammar", text) ||
                ps_set_search(decoder->ps, "grammar") < 0)
                throw SpeechError::unavailable();
        }
        decoder->baseSearch = sphinxmodel::onlySearch(decoder->ps);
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
    static std::unique_ptr<PocketSphinxDecoder> shelve(Slot& s,
                                                       std::unique_ptr<PocketSphinxDecoder> decoder) {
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

} // namespace talvo
