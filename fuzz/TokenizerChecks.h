#pragma once

// What holds for any decoding of any tokenizer: the text is valid UTF-8, and the stream decoder hands out
// the same text piece by piece as decode() gives whole. An id the tokenizer does not know is its own
// error, from both alike.

#include "fuzz/FuzzSupport.h"
#include "whisper/Error.h"
#include "whisper/Tokenizer.h"

#include <span>
#include <string>
#include <vector>

namespace talvo::fuzz {

inline bool isValidUtf8(const std::string& text) {
    return QUtf8StringView(text).isValidUtf8();
}

inline void checkDecoding(const whisper::Tokenizer& tokenizer, std::span<const int> ids) {
    for (bool skipSpecial : {false, true}) {
        std::string whole;
        bool refused = false;
        try {
            whole = tokenizer.decode(ids, skipSpecial);
        } catch (const whisper::Error&) {
            refused = true;
        }
        std::string streamed;
        bool streamRefused = false;
        whisper::Tokenizer::StreamDecoder decoder(tokenizer, skipSpecial);
        try {
            for (int id : ids) {
                const std::string piece = decoder.push(id);
                FUZZ_EXPECT(isValidUtf8(piece), "a streamed piece is not UTF-8");
                streamed += piece;
            }
            streamed += decoder.finish();
        } catch (const whisper::Error&) {
            streamRefused = true;
        }
        FUZZ_EXPECT(refused == streamRefused, "stream and whole decoding disagree on refusing");
        if (refused)
            continue;
        FUZZ_EXPECT(isValidUtf8(whole), "decoded text is not UTF-8");
        FUZZ_EXPECT(streamed == whole, "streamed text differs from the whole");
    }
}

} // namespace talvo::fuzz
