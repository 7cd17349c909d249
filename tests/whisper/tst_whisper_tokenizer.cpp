/*
 * Checks encoding, decoding, streamed decoding and load errors of the tokenizer. Expected results
 * are written as readable pieces and turned into ids by looking them up in the tokenizer under
 * test, so the rows hold no id numbers. Most tests share one tokenizer, loaded from the fixture on
 * first use. Those that need another vocabulary or a broken file write a tokenizer.json into a
 * temporary folder and load that.
 */
#include "whisper/whisper_fixture.h"

#include "whisper/Error.h"
#include "whisper/Tokenizer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using whisper::Error;
using whisper::Tokenizer;

namespace {

using Pieces = std::vector<std::string>;

// The static is initialised on the first call, and later calls return the same tokenizer. If
// loading throws, it stays uninitialised and the next call tries again.
std::shared_ptr<const Tokenizer> tiny() {
    static const auto t = Tokenizer::load(fixture::path("tiny-f32").toStdString());
    return t;
}

// The byte-level text of raw bytes: printable Latin-1 bytes stand for themselves, the others are numbered
// from U+0100 up in byte order.
std::string byteLevel(const std::string& bytes) {
    // Collected as UTF-16 because the numbered characters lie above U+00FF; toStdString() then
    // gives the UTF-8 form in which tokens are looked up.
    QString text;
    for (unsigned char b : bytes) {
        // Counts the bytes below b that are not printable, which is b's place in the numbering.
        // For a space (0x20) these are the 32 control bytes, so it becomes 256 + 32 = 288, or
        // U+0120.
        int shifted = 0;
        for (int c = 0; c < b; ++c)
            shifted += !((c >= '!' && c <= '~') || (c >= 0xA1 && c <= 0xAC) || (c >= 0xAE));
        const bool printable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE);
        text += QChar(printable ? b : 256 + shifted);
    }
    return text.toStdString();
}

// Ids of tokens given by what they stand for: added tokens by their content, others by their bytes.
std::vector<int> ids(const Pieces& pieces) {
    std::vector<int> out;
    for (const auto& p : pieces) {
        // Only pieces that start with "<|" are taken as added tokens. A test that wants these two
        // characters as plain text has to give them as separate pieces.
        auto id = p.starts_with("<|") ? tiny()->tokenId(p) : tiny()->tokenId(byteLevel(p));
        // A piece the vocabulary lacks becomes -1, which is not a valid id, so the list keeps its
        // length and the caller can detect the gap.
        out.push_back(id.value_or(-1));
    }
    return out;
}

} // namespace

class TestWhisperTokenizer : public QObject {
    Q_OBJECT
private slots:
    void encode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pieces>("pieces");
        QTest::newRow("merges by rank") << " the world" << Pieces{" the", " world"};
        QTest::newRow("unmerged letters") << "hi" << Pieces{"h", "i"};
        QTest::newRow("added tokens in the text")
            << "<|startoftranscript|><|en|><|transcribe|> the"
            << Pieces{"<|startoftranscript|>", "<|en|>", "<|transcribe|>", " the"};
        QTest::newRow("timestamp tokens") << "<|0.00|> a<|0.48|>" << Pieces{"<|0.00|>", " a", "<|0.48|>"};
        // Without the closing "|>" no added token matches, so the text falls apart into single
        // characters.
        QTest::newRow("a partial added token is text") << "<|en" << Pieces{"<", "|", "e", "n"};
        QTest::newRow("contraction") << "it's" << Pieces{"i", "t", "'s"};
        QTest::newRow("two-byte letter merged") << "\u00e4" << Pieces{"\u00e4"};
        QTest::newRow("three-byte letter merged twice") << "\u65e5" << Pieces{"\u65e5"};
        // In UTF-8 the two letters are D0 BC and D0 B8. The vocabulary has a merged token for the
        // first but not for the second, which therefore comes out as two byte tokens.
        QTest::newRow("Cyrillic split by bytes") << " \u043c\u0438" << Pieces{" ", "\u043c", "\xd0", "\xb8"};
        QTest::newRow("digits apart from letters") << "a42" << Pieces{"a", "4", "2"};
        QTest::newRow("punctuation run keeps its space") << "a ?!" << Pieces{"a", " ", "?", "!"};
        // Of the three spaces, two stay tokens of their own and the third becomes part of " the".
        QTest::newRow("last space of a run joins the word") << "a   the" << Pieces{"a", " ", " ", " the"};
        QTest::newRow("newlines stand alone") << "a\n\nb" << Pieces{"a", "\n", "\n", "b"};
        QTest::newRow("trailing spaces") << "a  " << Pieces{"a", " ", " "};
        // A lone 0xFF is not valid UTF-8 and cannot pass through a QString. The null string tells
        // encode() to use that byte as its input.
        QTest::newRow("invalid UTF-8 byte kept") << QString() << Pieces{"\xff"};
    }
    void encode() {
        QFETCH(QString, text);
        QFETCH(Pieces, pieces);
        const std::string input = text.isNull() ? std::string("\xff") : text.toStdString();
        const auto expected = ids(pieces);
        // Catches a piece that is missing from the fixture's vocabulary, so that a bad expectation
        // is not mistaken for an encoding error.
        QVERIFY(std::find(expected.begin(), expected.end(), -1) == expected.end());
        QCOMPARE(tiny()->encode(input), expected);
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("mixed scripts")
            << " The w\u00f6rld: \u65e5\u672c\u8a9e, \u0440\u0443\u0441\u0441\u043a\u0438\u0439, "
               "\ud55c\uad6d\uc5b4, \u0627\u0644\u0639\u0631\u0628\u064a\u0629!";
        QTest::newRow("emoji and combining marks") << "ok \U0001F44D\U0001F3FD e\u0301 \u2764\ufe0f";
        // The non-breaking space and U+3000 take two and three bytes in UTF-8; they have to come
        // back unchanged, not as plain spaces.
        QTest::newRow("whitespace of all kinds") << " \t a\u00a0b\u3000c \n\n  d  ";
        QTest::newRow("special tokens amid text") << "<|startoftranscript|><|ja|> \u65e5<|endoftext|>";
    }
    void roundTrip() {
        QFETCH(QString, text);
        const std::string input = text.toStdString();
        // Works for scripts without merges of their own too, because each byte has a token to fall
        // back on.
        QCOMPARE(tiny()->decode(tiny()->encode(input)), input);
    }

    void decodeSkipsSpecialTokensOnRequest() {
        const auto tokens = ids({"<|startoftranscript|>", "<|en|>", " the", "<|0.20|>", "<|endoftext|>"});
        // The timestamp goes along with the other special tokens, while the leading space of "
        // the" stays.
        QCOMPARE(tiny()->decode(tokens, true), std::string(" the"));
        QCOMPARE(tiny()->decode(tokens), std::string("<|startoftranscript|><|en|> the<|0.20|><|endoftext|>"));
        QVERIFY(tiny()->isSpecial(tokens[0]));
        QVERIFY(!tiny()->isSpecial(tokens[2]));
    }

    void streamHoldsUnfinishedCharacters_data() {
        QTest::addColumn<Pieces>("tokens");
        QTest::addColumn<Pieces>("outputs"); // after each push, then after finish
        // E6 97 A5 is one character in UTF-8. The first two bytes yield empty strings and the
        // third releases the whole character.
        QTest::newRow("character split over three tokens")
            << Pieces{" ", "\xe6", "\x97", "\xa5", "!"} << Pieces{" ", "", "", "\u65e5", "!", ""};
        QTest::newRow("merged start, then the rest")
            << Pieces{"\xe6\x97", "\xa5"} << Pieces{"", "\u65e5", ""};
        // 0xFF cannot begin a UTF-8 sequence, so waiting for more bytes is pointless and the
        // replacement comes out at once.
        QTest::newRow("byte that never starts a character")
            << Pieces{"a", "\xff", "b"} << Pieces{"a", "\ufffd", "b", ""};
        // E6 announces two more bytes, but "a" is not a continuation byte. The same push returns
        // one U+FFFD for the held byte and then the "a". The escape takes exactly four hex digits,
        // so the last letter in the literal is a separate character.
        QTest::newRow("start cut off by another character")
            << Pieces{"\xe6", "a"} << Pieces{"", "\ufffda", ""};
        // The two held bytes form one unfinished character, so finish() gives a single U+FFFD for
        // both.
        QTest::newRow("unfinished at the end") << Pieces{"a", "\xe6\x97"} << Pieces{"a", "", "\ufffd"};
        QTest::newRow("special token between") << Pieces{"\xd0", "<|en|>"} << Pieces{"", "\ufffd<|en|>", ""};
    }
    void streamHoldsUnfinishedCharacters() {
        QFETCH(Pieces, tokens);
        QFETCH(Pieces, outputs);
        // The static inside tiny() also owns the tokenizer, so it outlives the decoder although
        // the pointer returned here is a temporary.
        Tokenizer::StreamDecoder decoder(*tiny());
        Pieces seen;
        for (int id : ids(tokens))
            seen.push_back(decoder.push(id));
        // Recorded even when empty, which is why each outputs row has one entry more than its
        // tokens.
        seen.push_back(decoder.finish());
        QCOMPARE(seen, outputs);
    }

    void unknownIdIsAnError() {
        // size() is the first id past the end and -1 the one before the start, so both edges of
        // the range are covered.
        QVERIFY_THROWS_EXCEPTION(Error, tiny()->decode(std::vector<int>{tiny()->size()}));
        QVERIFY_THROWS_EXCEPTION(Error, tiny()->decode(std::vector<int>{-1}));
        // Tied to the generated fixture: a change to its vocabulary needs a new number here.
        QCOMPARE(tiny()->size(), 314);
        QVERIFY(!tiny()->tokenId("<|xx|>"));
    }

    void mergeFormsAndPrefixSpace_data() {
        QTest::addColumn<QByteArray>("merges");
        QTest::addColumn<bool>("addPrefixSpace");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pieces>("pieces");
        // Both forms merge a space, written as U+0120, with "t". In the text form the raw space
        // separates the two halves; byte-level text cannot contain one itself. The raw string
        // literals leave the escape for the JSON parser to resolve.
        const QByteArray asText = R"(["\u0120 t"])", asPairs = R"([["\u0120", "t"]])";
        QTest::newRow("merge written as text") << asText << false << " t" << Pieces{" t"};
        QTest::newRow("merge written as a pair") << asPairs << false << " t" << Pieces{" t"};
        QTest::newRow("prefix space added") << asPairs << true << "t" << Pieces{" t"};
        // A prefix added here as well would leave a second space in front of " t".
        QTest::newRow("no prefix space before a space") << asPairs << true << " t" << Pieces{" t"};
        QTest::newRow("no prefix space by default") << asPairs << false << "t" << Pieces{"t"};
    }
    void mergeFormsAndPrefixSpace() {
        QFETCH(QByteArray, merges);
        QFETCH(bool, addPrefixSpace);
        QFETCH(QString, text);
        QFETCH(Pieces, pieces);
        // A minimal tokenizer: the 256 byte tokens and one merge.
        QJsonObject vocab;
        // Each byte token has its byte value as id, and the merged " t" comes next as 256.
        // Encoding "t" thus gives 116 without the prefix space and 256 with it.
        for (int b = 0; b < 256; ++b)
            vocab.insert(QString::fromStdString(byteLevel(std::string(1, char(b)))), b);
        vocab.insert(QString::fromStdString(byteLevel(" t")), 256);
        QByteArray json =
            R"({"pre_tokenizer":{"type":"ByteLevel","add_prefix_space":)" +
            QByteArray(addPrefixSpace ? "true" : "false") + R"(},"model":{"type":"BPE","vocab":)" +
            QJsonDocument(vocab).toJson(QJsonDocument::Compact) + R"(,"merges":)" + merges + "}}";
        QTemporaryDir dir;
        QFile f(dir.filePath("tokenizer.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json);
        // Closing writes out buffered data, so that load() sees the complete file.
        f.close();
        const auto tokenizer = Tokenizer::load(dir.path().toStdString());
        std::vector<int> expected;
        for (const auto& p : pieces)
            expected.push_back(tokenizer->tokenId(byteLevel(p)).value_or(-1));
        QCOMPARE(tokenizer->encode(text.toStdString()), expected);
    }

    void loadErrors_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        // A null array means that no file is written at all, unlike an empty one, which would
        // create an empty file.
        QTest::newRow("no file") << QByteArray() << "tokenizer.json is missing";
        QTest::newRow("not JSON") << QByteArray("{\"model\":") << "tokenizer.json is not valid JSON";
        QTest::newRow("word-piece model") << QByteArray(R"({"model":{"type":"WordPiece","vocab":{}}})")
                                          << "only byte-level BPE tokenizers are supported";
        QTest::newRow("bytes missing from the vocabulary")
            << QByteArray(R"({"model":{"type":"BPE","vocab":{"a":0},"merges":[]}})")
            << "the vocabulary lacks the byte-level token for byte 0";
        // This vocabulary also lacks byte 0, so the row expects the id range to be checked before
        // the byte tokens. The malformed merge below likewise has to be reported ahead of its
        // empty vocabulary.
        QTest::newRow("id far beyond any vocabulary")
            << QByteArray(R"({"model":{"type":"BPE","vocab":{"a":2000000000},"merges":[]}})")
            << "token id 2000000000 is out of range";
        QTest::newRow("malformed merge") << QByteArray(R"({"model":{"type":"BPE","vocab":{},"merges":[1]}})")
                                         << "merges must be pairs of strings";
    }
    void loadErrors() {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QTemporaryDir dir;
        if (!json.isNull()) {
            // The file object lives only in this block; its destructor closes the file before
            // load() reads it.
            QFile f(dir.filePath("tokenizer.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(json);
        }
        try {
            Tokenizer::load(dir.path().toStdString());
            // Reached only if load() returns. An exception of another type is not caught below and
            // does not count as a pass.
            QFAIL("loaded");
        } catch (const Error& e) {
            QVERIFY2(QString::fromStdString(e.what()).contains(message), e.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestWhisperTokenizer)
#include "tst_whisper_tokenizer.moc"
