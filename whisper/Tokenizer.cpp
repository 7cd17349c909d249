#include "whisper/Tokenizer.h"

#include "whisper/Error.h"
#include "whisper/JsonFile.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include <unicode/uchar.h>

namespace whisper {

// The lookup tables behind a tokenizer. `tokens` is indexed by id and serves decoding; the other
// tables serve encoding and lookup by text.
struct Tokenizer::Data {
    struct Token {
        std::string bytes; // what the token stands for
        bool special = false;
        // Stays false for ids in gaps, which exist only because the table reaches up to the
        // largest id.
        bool known = false;
    };
    std::vector<Token> tokens;
    std::unordered_map<std::string, int> vocab;                 // byte-level text -> id
    std::unordered_map<std::string, int> added;                 // added token content -> id
    std::array<std::vector<std::string>, 256> addedByFirstByte; // longest first
    std::unordered_map<std::string, int> mergeRanks;            // "left right" -> rank
    std::array<std::string, 256> byteText;                      // byte -> its printable stand-in (UTF-8)
    bool addPrefixSpace = false;
};

namespace {

// Appends one code point as UTF-8, with six bits in each trailing byte: 0x120 becomes C4 A0.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

const std::string replacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 character at s[i]; 0 when the bytes there are a valid but unfinished start
// (more bytes may complete it); -k when the first k bytes can never start a character.
int utf8Length(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0 and C1 are left out because they could only begin an overlong form of an ASCII character.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        // The narrowed second-byte ranges keep out overlong forms (after E0 and F0), surrogates
        // (after ED) and code points above U+10FFFF (after F4).
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        // Checked one byte at a time, so input that is already wrong is not taken for unfinished:
        // E2 82 at the end gives 0, but E2 41 gives -1.
        if (i + k >= s.size())
            return 0;
        const auto b = static_cast<unsigned char>(s[i + k]);
        const bool ok = k == 1 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF;
        // The offending byte is not counted, as it may start a character itself. E2 82 41 gives
        // -2, so the caller replaces two bytes and then reads the 'A'.
        if (!ok)
            return -k;
    }
    return length;
}

// Moves the whole characters at the front of `bytes` to `out`, invalid bytes as U+FFFD; keeps an
// unfinished character at the end unless `flush`.
void drainUtf8(std::string& bytes, std::string& out, bool flush) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const int n = utf8Length(bytes, i);
        if (n > 0) {
            out.append(bytes, i, std::size_t(n));
            i += std::size_t(n);
        } else if (n < 0) {
            out += replacement;
            i += std::size_t(-n);
        } else if (flush) {
            // A length of 0 means that everything left belongs to one unfinished character, so a
            // single U+FFFD stands for all of it.
            out += replacement;
            i = bytes.size();
        } else {
            break;
        }
    }
    // Without `flush`, at most three bytes remain: the start of a four-byte character.
    bytes.erase(0, i);
}

enum class CharClass { letter, number, space, other };

// One character of the scanned text; offset and length are in bytes.
struct Char {
    std::size_t offset;
    std::size_t length;
    CharClass cls;
    char32_t code;
};

// Decodes and classifies every character. Each byte of the text falls in exactly one entry, so the
// pieces cut from the entries join back into the same text.
std::vector<Char> scan(std::string_view text) {
    std::vector<Char> chars;
    std::size_t i = 0;
    while (i < text.size()) {
        const int n = utf8Length(text, i);
        if (n <= 0) {
            // A stray byte is kept as it is and stands alone, like any other symbol.
            chars.push_back({i, 1, CharClass::other, 0xFFFD});
            ++i;
            continue;
        }
        char32_t c;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data() + i);
        if (n == 1)
            c = p[0];
        else if (n == 2)
            c = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        else if (n == 3)
            c = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        else
            c = ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        // The mask has one bit for the general category, so a single test covers all letter or all
        // number categories. Combining marks are in neither group and count as `other`, as they do
        // for \p{L} and \p{N}.
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
        CharClass cls = CharClass::other;
        if (u_isUWhiteSpace(static_cast<UChar32>(c)))
            cls = CharClass::space;
        else if (mask & U_GC_L_MASK)
            cls = CharClass::letter;
        else if (mask & U_GC_N_MASK)
            cls = CharClass::number;
        chars.push_back({i, std::size_t(n), cls, c});
        i += std::size_t(n);
    }
    return chars;
}

// Splits text the way the byte-level pre-tokenizer's pattern does:
// 's|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+
std::vector<std::string_view> preTokenize(std::string_view text) {
    const auto chars = scan(text);
    std::vector<std::string_view> words;
    const std::size_t n = chars.size();
    // Adds characters [from, to) as a view into `text`, which must outlive the result. `to` may be
    // n, which has no entry and stands for the end of the text.
    auto piece = [&](std::size_t from, std::size_t to) {
        const std::size_t begin = chars[from].offset;
        const std::size_t end = to < n ? chars[to].offset : text.size();
        words.push_back(text.substr(begin, end - begin));
    };
    auto runOf = [&](std::size_t j, CharClass cls) {
        while (j < n && chars[j].cls == cls)
            ++j;
        return j;
    };
    std::size_t i = 0;
    while (i < n) {
        // Contractions are tried only where a piece starts: "don't" gives "don" and then "'t",
        // because the run of letters stops at the apostrophe. None of the suffixes begins another,
        // so their order does not matter.
        if (chars[i].code == '\'' && i + 1 < n) {
            static constexpr std::array<std::u32string_view, 7> suffixes{U"s", U"t",  U"re", U"ve",
                                                                         U"m", U"ll", U"d"};
            std::size_t matched = 0;
            for (auto suffix : suffixes) {
                // The last character of the suffix would be at i + suffix.size(), which has to be
                // below n.
                if (i + suffix.size() >= n)
                    continue;
                bool ok = true;
                for (std::size_t k = 0; k < suffix.size() && ok; ++k)
                    ok = chars[i + 1 + k].code == suffix[k];
                if (ok) {
                    matched = suffix.size();
                    break;
                }
            }
            if (matched) {
                piece(i, i + 1 + matched);
                i += 1 + matched;
                continue;
            }
        }
        const std::size_t start = i;
        std::size_t j = i;
        // Only a plain space joins the word after it; a tab or line break becomes a piece of its
        // own. The run is then measured from `j`, but the piece begins at `start` and so includes
        // the space.
        if (chars[j].code == ' ' && j + 1 < n && chars[j + 1].cls != CharClass::space)
            ++j;
        if (chars[j].cls != CharClass::space) {
            const std::size_t end = runOf(j, chars[j].cls);
            piece(start, end);
            i = end;
            continue;
        }
        // Whitespace: leave the last one for the word that follows, unless it stands alone.
        std::size_t end = runOf(i, CharClass::space);
        // "hi  you" with two spaces gives "hi", " " and " you". Whitespace at the end of the text
        // has no word to leave a space for and stays in one piece.
        if (end < n && end - i > 1)
            --end;
        piece(i, end);
        i = end;
    }
    return words;
}

} // namespace

Tokenizer::Tokenizer() : d_(std::make_unique<Data>()) {}
Tokenizer::~Tokenizer() = default;

std::shared_ptr<const Tokenizer> Tokenizer::load(const std::filesystem::path& folder) {
    const auto file = folder / "tokenizer.json";
    JsonFile json(file);
    const auto& root = json.root();
    auto bad = [&](const std::string& why) {
        return Error(Error::Kind::invalidFile, file.string() + ": " + why);
    };
    std::shared_ptr<Tokenizer> t(new Tokenizer);
    Data& d = *t->d_;

    // The printable stand-ins of byte-level BPE: printable Latin-1 bytes stand for themselves, the rest are
    // moved to 256 and up in byte order.
    std::array<bool, 256> printable{};
    // What is left out is the control characters and the space, 0x7F to 0xA0, and the soft hyphen
    // 0xAD.
    for (int b = 0; b < 256; ++b)
        printable[b] = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
    std::unordered_map<std::string, unsigned char> textByte;
    int shifted = 0;
    for (int b = 0; b < 256; ++b) {
        // The space, byte 32, comes after 32 other shifted bytes and so becomes 256 + 32 = 288,
        // U+0120. `textByte` is the reverse table, needed only while loading.
        appendUtf8(d.byteText[b], printable[b] ? char32_t(b) : char32_t(256 + shifted++));
        textByte.emplace(d.byteText[b], static_cast<unsigned char>(b));
    }

    simdjson::dom::object model;
    std::string_view type;
    if (root["model"].get_object().get(model) != simdjson::SUCCESS ||
        model["type"].get_string().get(type) != simdjson::SUCCESS || type != "BPE")
        throw bad("only byte-level BPE tokenizers are supported");
    simdjson::dom::object pre;
    // A file without a pre-tokenizer object is accepted and split the same way. One of another
    // type is refused, since preTokenize would split its text differently.
    if (root["pre_tokenizer"].get_object().get(pre) == simdjson::SUCCESS) {
        std::string_view preType;
        if (pre["type"].get_string().get(preType) != simdjson::SUCCESS || preType != "ByteLevel")
            throw bad("only the ByteLevel pre-tokenizer is supported");
        bool prefix = false;
        if (pre["add_prefix_space"].get_bool().get(prefix) == simdjson::SUCCESS)
            d.addPrefixSpace = prefix;
    }

    // Stores a token under its id, growing the table as needed. A later call for the same id
    // replaces the earlier entry, so added tokens, which are read after the vocabulary, win.
    auto setToken = [&](int64_t id, std::string bytes, bool special) {
        // Ids index a table: far beyond any real vocabulary (51,866 for the largest) is a damaged file.
        if (id < 0 || id >= (int64_t(1) << 22))
            throw bad("token id " + std::to_string(id) + " is out of range");
        if (std::size_t(id) >= d.tokens.size())
            d.tokens.resize(std::size_t(id) + 1);
        d.tokens[std::size_t(id)] = {std::move(bytes), special, true};
    };

    simdjson::dom::object vocab;
    if (model["vocab"].get_object().get(vocab) != simdjson::SUCCESS)
        throw bad("the model has no vocabulary");
    for (auto [text, value] : vocab) {
        int64_t id = 0;
        if (value.get_int64().get(id) != simdjson::SUCCESS)
            throw bad("vocabulary entries must be token ids");
        // Map the byte-level text back to the bytes it stands for.
        std::string bytes;
        std::size_t i = 0;
        bool byteLevel = true;
        while (i < text.size()) {
            const int n = utf8Length(text, i);
            auto it = n > 0 ? textByte.find(std::string(text.substr(i, std::size_t(n)))) : textByte.end();
            if (it == textByte.end()) {
                byteLevel = false;
                break;
            }
            bytes += char(it->second);
            i += std::size_t(n);
        }
        setToken(id, byteLevel ? bytes : std::string(text), false);
        d.vocab.emplace(std::string(text), static_cast<int>(id));
    }

    simdjson::dom::array merges;
    if (model["merges"].get_array().get(merges) != simdjson::SUCCESS)
        throw bad("the model has no merges");
    int rank = 0;
    // A merge is written either as one string "left right" or as an array of two strings, and both
    // lead to the same key. The space is a clear separator, because the space byte itself is
    // spelled U+0120.
    for (auto merge : merges) {
        std::string key;
        std::string_view text;
        simdjson::dom::array pair;
        if (merge.get_string().get(text) == simdjson::SUCCESS) {
            key = std::string(text);
        } else if (merge.get_array().get(pair) == simdjson::SUCCESS && pair.size() == 2) {
            std::string_view left, right;
            if (pair.at(0).get_string().get(left) != simdjson::SUCCESS ||
                pair.at(1).get_string().get(right) != simdjson::SUCCESS)
                throw bad("merges must be pairs of strings");
            key = std::string(left) + " " + std::string(right);
        } else {
            throw bad("merges must be pairs of strings");
        }
        // The rank is the position in the list, and lower ranks merge first. A repeated pair keeps
        // its first rank.
        d.mergeRanks.emplace(std::move(key), rank++);
    }

    simdjson::dom::array added;
    // The list is optional. Empty contents are refused because the first byte picks the bucket,
    // and because a match of no length would keep encode from moving on.
    if (root["added_tokens"].get_array().get(added) == simdjson::SUCCESS) {
        for (auto entry : added) {
            int64_t id = 0;
            std::string_view content;
            if (entry["id"].get_int64().get(id) != simdjson::SUCCESS ||
                entry["content"].get_string().get(content) != simdjson::SUCCESS || content.empty())
                throw bad("added tokens need an id and a content");
            bool special = false;
            if (entry["special"].get_bool().get(special) != simdjson::SUCCESS)
                special = false;
            setToken(id, std::string(content), special);
            d.added[std::string(content)] = static_cast<int>(id);
            d.addedByFirstByte[static_cast<unsigned char>(content[0])].emplace_back(content);
        }
    }
    // encode takes the first candidate that matches, so this order makes it the longest: with "ab"
    // and "abc" both added, "abcd" matches "abc".
    for (auto& list : d.addedByFirstByte)
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (int b = 0; b < 256; ++b)
        if (!d.vocab.contains(d.byteText[b]))
            throw bad("the vocabulary lacks the byte-level token for byte " + std::to_string(b));
    return t;
}

std::vector<int> Tokenizer::encode(std::string_view text) const {
    const Data& d = *d_;
    std::vector<int> ids;
    // Starts with one part per byte and keeps merging the adjacent pair of lowest rank. If "o w"
    // has rank 2 and "l o" rank 5, "low" becomes "l", "ow", and the next round looks for "l ow".
    auto encodeWord = [&](std::string_view word) {
        std::vector<std::string> parts;
        for (unsigned char b : word)
            parts.push_back(d.byteText[b]);
        while (parts.size() > 1) {
            int best = std::numeric_limits<int>::max();
            std::size_t at = 0;
            for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
                auto it = d.mergeRanks.find(parts[i] + " " + parts[i + 1]);
                if (it != d.mergeRanks.end() && it->second < best) {
                    best = it->second;
                    at = i;
                }
            }
            // None of the adjacent pairs is in the merge table, so the parts are final.
            if (best == std::numeric_limits<int>::max())
                break;
            // Merge every occurrence of the best pair, left to right.
            const std::string left = parts[at], right = parts[at + 1];
            std::vector<std::string> merged;
            for (std::size_t i = 0; i < parts.size();) {
                // Matches do not overlap: three equal parts "a" under the merge "a a" become "aa"
                // and "a".
                if (i + 1 < parts.size() && parts[i] == left && parts[i + 1] == right) {
                    merged.push_back(left + right);
                    i += 2;
                } else {
                    merged.push_back(std::move(parts[i]));
                    ++i;
                }
            }
            parts = std::move(merged);
        }
        for (const auto& part : parts) {
            auto it = d.vocab.find(part);
            if (it != d.vocab.end()) {
                ids.push_back(it->second);
                continue;
            }
            // A merge result missing from the vocabulary: fall back to its bytes, which always exist.
            for (std::size_t i = 0; i < part.size();) {
                const int n = utf8Length(part, i);
                ids.push_back(d.vocab.at(part.substr(i, std::size_t(std::max(n, 1)))));
                i += std::size_t(std::max(n, 1));
            }
        }
    };
    // Encodes text that holds no added token. `first` marks the segment at the very start of the
    // input, the only one that may be given a leading space.
    auto encodeText = [&](std::string_view segment, bool first) {
        // Declared outside the `if` because `segment`, and the words cut from it, may point into
        // this string until the loop ends.
        std::string prefixed;
        if (first && d.addPrefixSpace && !segment.empty() && segment[0] != ' ') {
            prefixed = " " + std::string(segment);
            segment = prefixed;
        }
        for (auto word : preTokenize(segment))
            encodeWord(word);
    };

    // `start` is where the text not yet encoded begins, and `i` searches ahead from there for an
    // added token.
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        const auto& candidates = d.addedByFirstByte[static_cast<unsigned char>(text[i])];
        const std::string* found = nullptr;
        for (const auto& c : candidates)
            if (text.substr(i, c.size()) == c) {
                found = &c;
                break;
            }
        if (!found) {
            ++i;
            continue;
        }
        // The pending text goes first to keep the ids in order. It may be empty, between two
        // adjacent added tokens for instance, and then adds nothing.
        encodeText(text.substr(start, i - start), start == 0);
        ids.push_back(d.added.at(*found));
        i += found->size();
        start = i;
    }
    // The rest after the last added token, or the whole input if there was none.
    encodeText(text.substr(start), start == 0);
    return ids;
}

// The id is checked before `special` is looked at, so an unknown id throws even when special
// tokens are skipped, and `out` is then left as it was.
void Tokenizer::appendBytes(int id, bool skipSpecial, std::string& out) const {
    if (id < 0 || std::size_t(id) >= d_->tokens.size() || !d_->tokens[std::size_t(id)].known)
        throw Error(Error::Kind::invalidArgument,
                    "token " + std::to_string(id) + " is not in the vocabulary");
    const auto& token = d_->tokens[std::size_t(id)];
    if (skipSpecial && token.special)
        return;
    out += token.bytes;
}

// Runs through the stream decoder, so a character split between tokens is joined and invalid bytes
// come out just as they do when streaming.
std::string Tokenizer::decode(std::span<const int> ids, bool skipSpecial) const {
    StreamDecoder decoder(*this, skipSpecial);
    std::string text;
    for (int id : ids)
        text += decoder.push(id);
    return text + decoder.finish();
}

// Expects the spelling of the file, not plain text: the token for " the" is found as U+0120
// followed by "the". Added tokens take precedence over the vocabulary.
std::optional<int> Tokenizer::tokenId(std::string_view token) const {
    if (auto it = d_->added.find(std::string(token)); it != d_->added.end())
        return it->second;
    if (auto it = d_->vocab.find(std::string(token)); it != d_->vocab.end())
        return it->second;
    return std::nullopt;
}

// Out-of-range ids and gaps give false here rather than an error.
bool Tokenizer::isSpecial(int id) const {
    return id >= 0 && std::size_t(id) < d_->tokens.size() && d_->tokens[std::size_t(id)].special;
}

// One more than the largest id, so gaps are counted too.
int Tokenizer::size() const {
    return static_cast<int>(d_->tokens.size());
}

Tokenizer::StreamDecoder::StreamDecoder(const Tokenizer& tokenizer, bool skipSpecial)
    : tokenizer_(tokenizer), skipSpecial_(skipSpecial) {}

// Returns the characters this token completes, possibly none. If the euro sign E2 82 AC is split
// after two bytes, the first push returns an empty string and the second the whole sign.
std::string Tokenizer::StreamDecoder::push(int id) {
    tokenizer_.appendBytes(id, skipSpecial_, pending_);
    std::string out;
    drainUtf8(pending_, out, false);
    return out;
}

// Ends the text: an unfinished character comes out as U+FFFD. `pending_` is empty afterwards, so
// the next push starts afresh.
std::string Tokenizer::StreamDecoder::finish() {
    std::string out;
    drainUtf8(pending_, out, true);
    return out;
}

} // namespace whisper
