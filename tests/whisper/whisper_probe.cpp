// whisper-probe MODEL_FOLDER TOKENIZER_FOLDER AUDIO_FILE [--tokens ID,ID,...] [--threads N]
// whisper-probe MODEL_FOLDER TOKENIZER_FOLDER AUDIO_FILE --transcribe [--language CODE] [--timestamps]
//
// Looks inside the Whisper library: prints one JSON object with the log-mel's shape and the sum of its
// values, the encoder output's shape and first 8 values of the first 30 s window, and with --tokens the 10
// largest logits after that token prefix. AUDIO_FILE is a 16 kHz WAV file (16-bit PCM or 32-bit float;
// channels are averaged).
//
// With --transcribe it decodes the audio as the application does (the default decoding options, timestamps
// only with --timestamps, the language detected unless given) and prints the sampled tokens, the segments
// and the detected language of the first chunk.
//
// whisper-probe --blas-core
// Prints the processor's vector features, the half-precision kernels chosen for them, whether the system grants
// the large pages the decoder's streamed memory asks for (tried on a block of 8 MiB), and last the BLAS and the
// core whose kernels it runs, as every program of the project that links the library runs them.
#include "whisper/Blas.h"
#include "whisper/HalfPrecision.h"
#include "whisper/LargeMemory.h"
#include "whisper/Model.h"
#include "whisper/Whisper.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The top byte is widened to unsigned first, since a value of 0x80 or more shifted by 24 does not
// fit a signed int. The bytes 80 3E 00 00 give 0x3E80 = 16000.
uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Walks the chunks of the RIFF file, remembers the format from "fmt " and returns at the first
// "data" chunk with one averaged sample per frame. Chunks of other kinds are skipped.
std::vector<float> readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + " cannot be opened");
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length is tested first so that the comparisons stay inside the buffer: four bytes of
    // tag, four of size, four of type.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error(path + " is not a WAV file");
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(bytes.data() + at + 4);
        const unsigned char* body = bytes.data() + at + 8;
        // A chunk may claim more than the file holds. With a size of 1000 and 400 bytes left, only
        // 400 are used.
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - at - 8);
        // The 16 bytes cover the fields read here, the last of which is the sample width at offset
        // 14.
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && available >= 16) {
            format = le16(body);
            channels = le16(body + 2);
            rate = le32(body + 4);
            bits = le16(body + 14);
            if (format == 0xFFFE && available >= 26)
                format = le16(body + 24); // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // The format has to come before the data: without it rate is still 0 and the file is
            // refused. Requiring a channel also keeps the divisions below from dividing by zero.
            if (rate != 16000 || channels < 1)
                throw std::runtime_error(path + ": only 16 kHz audio is accepted");
            const bool pcm16 = format == 1 && bits == 16, float32 = format == 3 && bits == 32;
            if (!pcm16 && !float32)
                throw std::runtime_error(path + ": only 16-bit PCM or 32-bit float samples are accepted");
            const std::size_t frameBytes = std::size_t(channels) * bits / 8;
            // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a
            // frame, give 2 samples.
            std::vector<float> samples(available / frameBytes);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c) {
                    const unsigned char* p = body + i * frameBytes + std::size_t(c) * bits / 8;
                    if (pcm16) {
                        // The cast restores the sign: FF FF becomes -1, not 65535. Dividing by
                        // 32768 maps the lowest value, -32768, to exactly -1.
                        sum += static_cast<int16_t>(le16(p)) / 32768.0f;
                    } else {
                        float v;
                        // Copied instead of read through a float pointer, because the sample need
                        // not be aligned in the byte buffer.
                        std::memcpy(&v, p, 4);
                        sum += v;
                    }
                }
                samples[i] = sum / channels;
            }
            return samples;
        }
        // Chunks are padded to an even length that their size field does not count. A body of 5
        // bytes advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error(path + " has no audio data");
}

std::vector<int> parseTokens(const std::string& text) {
    std::vector<int> tokens;
    std::size_t at = 0;
    // The comparison includes the end so that a trailing comma is noticed: for "1," the second
    // round starts at 2, finds an empty item and throws. For "273" the position moves to 4, past
    // the end, and the loop stops.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        std::size_t used = 0;
        int value = 0;
        try {
            // stoi stops at the first character that is not part of the number, and used tells how
            // far it got. "12x" gives 12 with used 2, which differs from the length 3. A minus
            // sign passes here; main() rejects negative ids.
            value = std::stoi(item, &used);
        } catch (const std::exception&) {
            // An item without digits or beyond the range of int throws. Setting used to 0 leads it
            // to the same error message as the other bad items.
            used = 0;
        }
        if (item.empty() || used != item.size())
            throw std::runtime_error("--tokens takes comma-separated token ids, not \"" + text + "\"");
        tokens.push_back(value);
        at = comma + 1;
    }
    return tokens;
}

std::string number(double v) {
    char buffer[32];
    // Nine significant digits are enough to restore any float exactly.
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    // The bytes have to be unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
    // negative and be escaped as control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Loads its own pipeline from the two folders, so main() does not load the model separately on
// this route. The result is one JSON object without a final newline.
std::string transcribe(const std::string& modelFolder, const std::string& tokenizerFolder,
                       const std::vector<float>& samples, const whisper::DecodingOptions& options,
                       int threads) {
    whisper::Options load;
    load.threads = threads;
    const auto pipe = whisper::Transcriber::load(modelFolder, tokenizerFolder, load);
    const auto results = pipe->transcribe(samples, options);
    std::string tokens, segments;
    for (const auto& result : results) {
        for (const auto& window : result.windows)
            for (int token : window.tokens)
                tokens += (tokens.empty() ? "" : ",") + std::to_string(token);
        for (const auto& segment : result.segments)
            segments += std::string(segments.empty() ? "" : ",") + "{\"start\":" + number(segment.start) +
                        ",\"end\":" + number(segment.end) + ",\"text\":" + quoted(segment.text) + "}";
    }
    // Without results the value is a bare JSON null, not a quoted string.
    const std::string language = results.empty() ? "null" : quoted(results.front().language);
    return "{\"tokens\":[" + tokens + "],\"segments\":[" + segments + "],\"language\":" + language + "}";
}

// Returns the exit code so that main() can end with this call. The text goes to standard error,
// which leaves standard output empty.
int usage() {
    std::cerr
        << "usage: whisper-probe MODEL_FOLDER TOKENIZER_FOLDER AUDIO_FILE [--tokens ID,ID,...] "
           "[--threads N]\n"
           "       whisper-probe MODEL_FOLDER TOKENIZER_FOLDER AUDIO_FILE --transcribe [--language CODE] "
           "[--timestamps]\n"
           "       whisper-probe --blas-core\n";
    return 2;
}

// "large pages: 8 of 8 MiB granted (transparent huge pages: madvise)".
std::string largePageLine() {
    constexpr std::size_t bytes = std::size_t(8) << 20;
    auto block = whisper::largeArray<char>(bytes);
    std::memset(block.get(), 1, bytes); // pages are given on first touch
    // Has to follow the memset, since the count is meaningful only once the pages have been
    // touched. Shifting by 20 turns bytes into MiB.
    const auto pages = whisper::largePages();
    return "large pages: " + std::to_string(pages.granted >> 20) + " of " + std::to_string(pages.asked >> 20) +
           " MiB granted (transparent huge pages: " + whisper::largePageMode() + ")";
}

// The order of the lines is part of the output format: the test reads them by position and takes
// the last one as the BLAS line.
int printBlasCore() {
    const auto features = whisper::half::cpuFeatures();
    std::cout << "processor: " << whisper::half::describe(features) << "\n"
              << "half-precision kernels: " << whisper::half::pathName(whisper::half::choosePath(features))
              << "\n"
              << largePageLine() << "\n"
              << "blas: " << whisper::describe(whisper::blasInfo()) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Recognised only as the first argument, and only alone. In any other place it is an unknown
    // option and leads to the usage text.
    if (argc >= 2 && std::string(argv[1]) == "--blas-core")
        return argc == 2 ? printBlasCore() : usage();
    std::vector<std::string> positional;
    std::string tokenText;
    int threads = 0;
    bool transcribing = false;
    whisper::DecodingOptions decoding;
    // Set before the arguments are read, so that --timestamps can turn it off again.
    decoding.withoutTimestamps = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--transcribe") {
            transcribing = true;
        } else if (arg == "--timestamps") {
            decoding.withoutTimestamps = false;
        } else if (arg == "--language" && i + 1 < argc) {
            decoding.language = argv[++i];
        } else if ((arg == "--tokens" || arg == "--threads") && i + 1 < argc) {
            if (arg == "--tokens")
                tokenText = argv[++i];
            else
                threads = std::atoi(argv[++i]);
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    // A language or timestamps without --transcribe would have no effect, so the combination is
    // refused.
    if (positional.size() != 3 || (!transcribing && (decoding.language || !decoding.withoutTimestamps)))
        return usage();
    try {
        if (transcribing) {
            std::cout << transcribe(positional[0], positional[1], readWav(positional[2]), decoding, threads)
                      << "\n";
            return 0;
        }
        // Parsed before the model loads, so a malformed list fails without that wait. The range
        // check has to wait for the tokenizer.
        const auto tokens = tokenText.empty() ? std::vector<int>{} : parseTokens(tokenText);
        const auto model = whisper::Model::load(positional[0], {threads});
        const auto tokenizer = whisper::Tokenizer::load(positional[1]);
        const auto samples = readWav(positional[2]);
        // The ids are checked before the decoder sees them. With a tokenizer of 314 tokens, 0 to
        // 313 pass.
        for (int token : tokens)
            if (token < 0 || token >= tokenizer->size())
                throw std::runtime_error("token " + std::to_string(token) + " is not in the tokenizer");

        const auto mel = model->logMel(samples);
        const double sum = std::accumulate(mel.data.begin(), mel.data.end(), 0.0);
        const auto audio = model->encode(mel, 0);
        std::string json = "{\"mel\":{\"shape\":[" + std::to_string(mel.bins) + "," +
                           std::to_string(mel.frames) + "],\"sum\":" + number(sum) +
                           "},\"encoder\":{\"shape\":[" + std::to_string(audio.positions) + "," +
                           std::to_string(audio.width) + "],\"first\":[";
        // The second condition keeps an output of fewer than 8 values from being read past its
        // end.
        for (std::size_t i = 0; i < 8 && i < audio.data.size(); ++i)
            json += (i ? "," : "") + number(audio.data[i]);
        json += "]}";
        if (!tokens.empty()) {
            whisper::DecoderSession session(model, audio);
            // The whole prefix goes through in a single step. The positions in the returned logits
            // serve as token ids below.
            const auto logits = session.step(tokens);
            std::vector<int> order(logits.size());
            std::iota(order.begin(), order.end(), 0);
            const std::size_t top = std::min<std::size_t>(10, order.size());
            // Only the first entries need to be in order, which saves sorting the rest. For logits
            // {0.1, 2, -1, 1.5} the order begins 1, 3, 0. Limiting top to the size keeps the
            // middle iterator in range.
            std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(top), order.end(),
                              [&](int a, int b) { return logits[a] > logits[b]; });
            json += ",\"logits\":[";
            for (std::size_t i = 0; i < top; ++i)
                json += std::string(i ? "," : "") + "{\"token\":" + std::to_string(order[i]) +
                        ",\"value\":" + number(logits[order[i]]) + "}";
            json += "]";
        }
        // Printed only when complete, so an exception at any earlier step leaves standard output
        // empty.
        std::cout << json << "}\n";
        return 0;
    } catch (const std::exception& e) {
        // Errors thrown in either mode end here with exit code 1, apart from the 2 of a wrong
        // command line.
        std::cerr << "whisper-probe: " << e.what() << "\n";
        return 1;
    }
}
