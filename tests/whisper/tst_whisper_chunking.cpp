#include "whisper/VoiceActivity.h"

#include <QTest>

#include <cmath>

using whisper::Chunk;
using Chunks = std::vector<Chunk>;
Q_DECLARE_METATYPE(Chunks)

namespace {

constexpr std::size_t second = 16000;

// Audio described as (seconds, level) pieces: level 0 is digital silence, else a 440 Hz tone.
std::vector<float> audio(std::initializer_list<std::pair<double, float>> pieces) {
    std::vector<float> out;
    for (auto [seconds, level] : pieces)
        for (std::size_t i = 0, n = std::size_t(seconds * second); i < n; ++i)
            out.push_back(level * float(std::sin(2 * M_PI * 440 * double(out.size()) / second)));
    return out;
}

} // namespace

class TestWhisperChunking : public QObject {
    Q_OBJECT
private slots:
    void chunks_data() {
        QTest::addColumn<std::vector<float>>("samples");
        QTest::addColumn<Chunks>("expected");
        QTest::newRow("short speech is one chunk") << audio({{5, 0.3f}}) << Chunks{{0, 5 * second}};
        QTest::newRow("exactly one window is one chunk") << audio({{30, 0.3f}}) << Chunks{{0, 30 * second}};
        QTest::newRow("silence only gives nothing") << audio({{40, 0}}) << Chunks{};
        QTest::newRow("nothing gives nothing") << std::vector<float>{} << Chunks{};
        QTest::newRow("cut in the pause, not in the speech")
            << audio({{20, 0.3f}, {2, 0}, {20, 0.3f}})
            // The pause is frames 200 to 219 of 0.1 s: cut in the middle of frame 209.
            << Chunks{{0, 209 * 1600 + 800}, {209 * 1600 + 800, 42 * second}};
        QTest::newRow("a silent stretch between speech is left out")
            << audio({{10, 0.3f}, {45, 0}, {10, 0.3f}})
            // Cuts in the middle of the silent frames 150-299 and 374-523; the chunk between is silent.
            << Chunks{{0, 224 * 1600 + 800}, {448 * 1600 + 800, 65 * second}};
        QTest::newRow("speech quieter than the voice level counts as silence")
            << audio({{5, 0.0005f}}) << Chunks{};
    }
    void chunks() {
        QFETCH(std::vector<float>, samples);
        QFETCH(Chunks, expected);
        const auto chunks = whisper::voiceChunks(samples, 30 * second);
        QCOMPARE(chunks, expected);
    }

    void neverLongerThanOneWindow() {
        // Even unbroken speech is cut, at most one window apart.
        const auto samples = audio({{95, 0.3f}});
        const auto chunks = whisper::voiceChunks(samples, 30 * second);
        QVERIFY(chunks.size() >= 4);
        std::size_t at = 0;
        for (const auto& c : chunks) {
            QCOMPARE(c.begin, at);
            QVERIFY(c.end - c.begin <= 30 * second);
            at = c.end;
        }
        QCOMPARE(at, samples.size());
    }
};

QTEST_APPLESS_MAIN(TestWhisperChunking)
#include "tst_whisper_chunking.moc"
