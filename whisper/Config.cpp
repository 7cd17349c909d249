/*
 * Reads a checkpoint's two JSON files into plain structs. The model's dimensions are strict: a
 * missing or unusable one throws an error that names the file and key. The generation defaults are
 * lenient about what is absent, leaving -1, false or an empty container, but a list or map whose
 * entries are not integers still throws.
 */
#include "whisper/Config.h"

#include "whisper/Error.h"
#include "whisper/JsonFile.h"

namespace whisper {

namespace {

// A missing key, a value that is not an integer and one out of range all end in the same error.
// The upper bound of 2^30 keeps the cast to int lossless.
int requiredPositive(const simdjson::dom::object& root, const char* key, const std::filesystem::path& file) {
    int64_t value = 0;
    if (root[key].get_int64().get(value) != simdjson::SUCCESS || value <= 0 || value > (1 << 30))
        throw Error(Error::Kind::invalidFile, file.string() + ": \"" + key + "\" must be a positive integer");
    return static_cast<int>(value);
}

// Absent, null and non-integer values all give -1, which users of the ids test for with a
// comparison against 0.
int optionalId(const simdjson::dom::object& root, const char* key) {
    int64_t value = -1;
    if (root[key].get_int64().get(value) != simdjson::SUCCESS)
        return -1;
    return static_cast<int>(value);
}

std::vector<int> idList(const simdjson::dom::object& root, const char* key,
                        const std::filesystem::path& file) {
    std::vector<int> ids;
    simdjson::dom::element element;
    // Absent and null both mean an empty list; any other value that is not a list is an error.
    if (root[key].get(element) != simdjson::SUCCESS || element.is_null())
        return ids;
    simdjson::dom::array array;
    if (element.get_array().get(array) != simdjson::SUCCESS)
        throw Error(Error::Kind::invalidFile,
                    file.string() + ": \"" + key + "\" must be a list of token ids");
    for (auto item : array) {
        int64_t id = 0;
        if (item.get_int64().get(id) != simdjson::SUCCESS)
            throw Error(Error::Kind::invalidFile,
                        file.string() + ": \"" + key + "\" must be a list of token ids");
        ids.push_back(static_cast<int>(id));
    }
    return ids;
}

std::map<std::string, int> idMap(const simdjson::dom::object& root, const char* key,
                                 const std::filesystem::path& file) {
    std::map<std::string, int> ids;
    simdjson::dom::object object;
    // Unlike idList, a value of the wrong type counts as absent here; only a bad entry inside an
    // object throws.
    if (root[key].get_object().get(object) != simdjson::SUCCESS)
        return ids;
    for (auto [name, value] : object) {
        int64_t id = 0;
        if (value.get_int64().get(id) != simdjson::SUCCESS)
            throw Error(Error::Kind::invalidFile,
                        file.string() + ": \"" + key + "\" must map names to token ids");
        // If a name occurs twice the first id stays, since emplace leaves an existing entry alone.
        ids.emplace(std::string(name), static_cast<int>(id));
    }
    return ids;
}

} // namespace

ModelConfig ModelConfig::read(const std::filesystem::path& file) {
    // simdjson's objects point into the parsed document, so json has to outlive the last use of
    // root.
    JsonFile json(file);
    const auto& root = json.root();
    ModelConfig c;
    c.dModel = requiredPositive(root, "d_model", file);
    c.encoderLayers = requiredPositive(root, "encoder_layers", file);
    c.encoderHeads = requiredPositive(root, "encoder_attention_heads", file);
    c.encoderFfnDim = requiredPositive(root, "encoder_ffn_dim", file);
    c.decoderLayers = requiredPositive(root, "decoder_layers", file);
    c.decoderHeads = requiredPositive(root, "decoder_attention_heads", file);
    c.decoderFfnDim = requiredPositive(root, "decoder_ffn_dim", file);
    c.nMels = requiredPositive(root, "num_mel_bins", file);
    c.vocabSize = requiredPositive(root, "vocab_size", file);
    c.maxSourcePositions = requiredPositive(root, "max_source_positions", file);
    c.maxTargetPositions = requiredPositive(root, "max_target_positions", file);
    // Each head takes an equal slice of d_model, for example 1280 / 20 = 64. requiredPositive has
    // already ruled out zero, so the remainders are defined.
    if (c.dModel % c.encoderHeads != 0 || c.dModel % c.decoderHeads != 0)
        throw Error(Error::Kind::invalidFile,
                    file.string() + ": \"d_model\" must be a multiple of the attention head counts");
    return c;
}

GenerationConfig GenerationConfig::read(const std::filesystem::path& file) {
    JsonFile json(file);
    const auto& root = json.root();
    GenerationConfig g;
    g.decoderStartTokenId = optionalId(root, "decoder_start_token_id");
    g.eosTokenId = optionalId(root, "eos_token_id");
    g.padTokenId = optionalId(root, "pad_token_id");
    g.noTimestampsTokenId = optionalId(root, "no_timestamps_token_id");
    g.prevSotTokenId = optionalId(root, "prev_sot_token_id");
    g.maxInitialTimestampIndex = optionalId(root, "max_initial_timestamp_index");
    // Read through a local so that a missing or non-boolean value leaves the member's default of
    // false.
    bool multilingual = false;
    if (root["is_multilingual"].get_bool().get(multilingual) == simdjson::SUCCESS)
        g.isMultilingual = multilingual;
    g.suppressTokens = idList(root, "suppress_tokens", file);
    g.beginSuppressTokens = idList(root, "begin_suppress_tokens", file);
    // When this map is empty, SpecialTokens::from looks the languages up in the tokenizer instead.
    g.langToId = idMap(root, "lang_to_id", file);
    g.taskToId = idMap(root, "task_to_id", file);
    return g;
}

} // namespace whisper
