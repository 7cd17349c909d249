// Dictation with spoken audio through the desktop's sound server: espeak-ng speech played into the
// microphone feed, captured by the real microphone capture, routed to a scripted engine and written
// to the session's clip.

#include "dictation/SessionRig.h"
#include "audio/AudioTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

bool play(const QString& file) {
    bool ok = false;
    run("paplay", {"--latency-msec=20", "-d", "micfeed", file}, &ok);
    return ok;
}

// The loudness of each 2048-frame stretch, from `from` on.
std::vector<double> envelope(const std::vector<float>& samples, std::size_t from = 0) {
    std::vector<double> out;
    for (std::size_t at = from; at + 2048 <= samples.size(); at += 2048)
        out.push_back(rms(samples, at, at + 2048));
    return out;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n);
    mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace

class TestDictationSpeech : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_speech;

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment's sound server (scripts/test-env)");
        bool ok = false;
        m_speech = m_dir.filePath("speech.wav");
        run("espeak-ng", {"-v", "en-us", "-s", "150", "-w", m_speech, "please send the report by friday"},
            &ok);
        QVERIFY(ok);
    }

    // The engine starts only after the speech: every block reaches it on connect, in capture order,
    // and the clip holds the same audio and stays as the saved dictation's file.
    void spokenDictationReachesEngineClipAndHistory() {
        SessionRig rig(systemSoundServer());
        rig.engine->finalText = "please send the report by friday";
        rig.engine->startGate.close();

        rig.controller.handlePress(false);
        rig.settle();
        QVERIFY(rig.session.isCapturing());
        QTest::qWait(300);
        QVERIFY(play(m_speech));
        QTest::qWait(300);
        const QList<float> levels = rig.controller.levels();
        QVERIFY(*std::max_element(levels.begin(), levels.end()) > 0.3f);

        const std::size_t kept = rig.session.router().pendingCount();
        QVERIFY2(kept > 20, qPrintable(QString::number(kept)));
        QVERIFY(rig.engine->blocks().empty());
        rig.engine->startGate.open();
        rig.clock.advance(2s);
        rig.controller.handleRelease();
        QTRY_COMPARE(rig.inserter.insertions.size(), 1);
        QCOMPARE(rig.inserter.insertions.first().text, "Please send the report by friday");

        const std::vector<AudioBlock> blocks = rig.engine->blocks();
        QVERIFY(blocks.size() >= kept);
        QCOMPARE(blocks.front().format(), (AudioFormat{16000, 1}));
        std::vector<float> heard;
        for (const AudioBlock& block : blocks)
            heard.insert(heard.end(), block.channels[0].begin(), block.channels[0].end());

        QCOMPARE(rig.library.dictations().size(), 1);
        const Dictation saved = rig.library.dictations().first();
        QVERIFY(saved.audioFile);
        const QString clipPath = rig.library.dictationAudioURL() + "/" + *saved.audioFile;
        rig.library.flush();
        QFile json(rig.library.baseFolder() + "/dictations.json");
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonArray entries = QJsonDocument::fromJson(json.readAll()).array();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first()["audioFile"].toString(), *saved.audioFile);

        // The clip plays: AAC, the input's rate, as long as what the engine heard, loud where it was.
        const QJsonObject stream = probe(clipPath)["streams"].toArray().first().toObject();
        QCOMPARE(stream["codec_name"].toString(), "aac");
        const AudioBlock clip = decodeAll(clipPath);
        QCOMPARE(clip.format(), (AudioFormat{16000, 1}));
        const double clipSeconds = double(clip.frameLength()) / 16000;
        QVERIFY2(std::abs(clipSeconds - double(heard.size()) / 16000) < 0.1,
                 qPrintable(QString::number(clipSeconds)));
        const double similar = correlation(envelope(heard), envelope(clip.channels[0]));
        QVERIFY2(similar > 0.9, qPrintable(QString::number(similar)));
    }
};

QTEST_GUILESS_MAIN(TestDictationSpeech)
#include "tst_dictationspeech.moc"
