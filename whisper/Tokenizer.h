#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace whisper {

// The byte-level BPE tokenizer of a tokenizer.json, with its added tokens (<|endoftext|>, language, task,
// timestamp and no-timestamps tokens). Immutable after load; safe to share between threads.
class Tokenizer {
public:
    // Reads folder/tokenizer.json.
    static std::shared_ptr<const Tokenizer> load(const std::filesystem::path& folder);
    ~Tokenizer();

    // UTF-8 text to token ids; added tokens written out in the text ("<|en|>") become their ids. Bytes that
    // are not valid UTF-8 are encoded as they are.
    std::vector<int> encode(std::string_view text) const;
    // Token ids to UTF-8 text. Bytes that do not form valid UTF-8 become U+FFFD.
    std::string decode(std::span<const int> ids, bool skipSpecial = false) const;

    std::optional<int> tokenId(std::string_view token) const; // "<|en|>", or a vocabulary entry
    bool isSpecial(int id) const;
    int size() const; // one past the largest id

    // Decodes tokens as they arrive: text is returned as soon as its bytes form whole UTF-8 characters; the
    // start of a character split across tokens is kept until the rest arrives.
    class StreamDecoder {
    public:
        explicit StreamDecoder(const Tokenizer& tokenizer, bool skipSpecial = false);
        std::string push(int id);
        // Whatever is still held, with an unfinished character as U+FFFD; the decoder starts afresh.
        std::string finish();

    private:
        const Tokenizer& tokenizer_;
        bool skipSpecial_;
        std::string pending_;
    };

    struct Data;

private:
    Tokenizer();
    void appendBytes(int id, bool skipSpecial, std::string& out) const;
    std::unique_ptr<Data> d_;
};

} // namespace whisper
