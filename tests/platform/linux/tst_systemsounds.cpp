// The interface sounds reach the default output, and stay silent while muted.

#include "platform/linux/PulseSystemSounds.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace talvo;

namespace {

// Scales the result so that full scale is 1: a constant level of 16384 gives 0.5. An odd last byte
// falls out in the halving, and empty input gives 0 instead of a division by zero.
double rms(const QByteArray& pcm) {
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / n) / 32768.0 : 0;
}

// What the default output played while `during` ran, as 16-bit mono at 48 kHz.
QByteArray recordOutput(const std::function<void()>& during) {
    QProcess sink;
    sink.start("pactl", {"get-default-sink"});
    sink.waitForFinished(5000);
    // pactl ends its answer with a newline, which must go before the suffix is added, or parec
    // would be given a device that does not exist.
    const QString monitor = QString::fromUtf8(sink.readAllStandardOutput()).trimmed() + u".monitor"_qs;
    QProcess rec;
    rec.start("parec", {"--latency-msec=20", "--format=s16le", "--rate=48000", "--channels=1",
                        "--device=" + monitor, "--raw"});
    if (!rec.waitForStarted(5000))
        return {};
    QTest::qWait(300);
    // Drops what was captured while the recorder settled, so that earlier sound does not count.
    rec.readAllStandardOutput();
    during();
    QTest::qWait(700);
    const QByteArray data = rec.readAllStandardOutput();
    rec.terminate();
    rec.waitForFinished(3000);
    return data;
}

} // namespace

class TestSystemSounds : public QObject {
    Q_OBJECT
private slots:
    void sounds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("start") << u"Pop"_qs << true;
        QTest::newRow("stop") << u"Tink"_qs << true;
        QTest::newRow("unknown") << u"Basso"_qs << false;
        QTest::newRow("case matters") << u"pop"_qs << false;
    }
    void sounds() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        const std::vector<float> samples = PulseSystemSounds::samples(name);
        QCOMPARE(!samples.empty(), exists);
        if (!exists)
            return;
        // At 48 kHz this is 12000 samples, a quarter of a second, which fits within the 700 ms
        // that recordOutput keeps listening.
        QVERIFY(samples.size() < 48000 / 4); // short
        float peak = 0;
        for (float s : samples)
            peak = std::max(peak, std::abs(s));
        QVERIFY(peak > 0.1f && peak <= 0.5f);
        QVERIFY(std::abs(samples.back()) < 0.001f); // no click at the end
    }

    void playsOnTheDefaultOutput() {
        PulseSystemSounds sounds;
        const QByteArray heard = recordOutput([&] { sounds.play(u"Pop"_qs); });
        // One second is 96000 bytes, so this asks for half a second; the closing wait alone should
        // bring about 67200.
        QVERIFY2(heard.size() > 48000, "the output's monitor delivered too little audio");
        QVERIFY2(rms(heard) > 0.005, qPrintable(QString::number(rms(heard))));
    }

    void silentWhileMutedOrUnknown() {
        bool muted = true;
        PulseSystemSounds sounds([&] { return muted; });
        // Each call has one reason to be silent: a known sound while muted, then an unknown name
        // once unmuted.
        const QByteArray heard = recordOutput([&] {
            sounds.play(u"Tink"_qs);
            muted = false;
            sounds.play(u"NoSuchSound"_qs);
        });
        // Without this check a failed recording would pass as silence, since rms gives 0 for no
        // data.
        QVERIFY2(heard.size() > 48000, "the output's monitor delivered too little audio");
        QVERIFY2(rms(heard) < 0.001, qPrintable(QString::number(rms(heard))));
    }
};

QTEST_GUILESS_MAIN(TestSystemSounds)
#include "tst_systemsounds.moc"
