// Meetings and voice notes recorded from the test environment's sound server: speech spoken into the
// default input, a tone played to the default output, and the files and records they leave.

#include "recordings/RecorderRig.h"
#include "audio/AudioTestSupport.h"

#include "model/TimerClock.h"
#include "model/Clock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;
using namespace talvo::test;

class TestRecorderSound : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_speech;
    double m_spoken = 0;
    QString m_tone;

    // How long the start took (the machine may be slow to open the streams) and the whole run.
    struct Timing {
        double start = 0;
        double total = 0;
    };

    // Starts a recording, plays the speech into the microphone (and for a meeting the tone to the
    // speakers) during it, and stops it `seconds` after the start.
    Recording record(RecorderRig& rig, RecordingKind kind, int seconds, Timing& timing) {
        QSignalSpy queued(rig.recorder.get(), &Recorder::readyForProcessing);
        QElapsedTimer since;
        since.start();
        RecorderRig::await(rig.recorder->start(kind, std::nullopt));
        timing.start = double(since.elapsed()) / 1000;
        if (!rig.recorder->isRecording())
            return {};
        QTest::qWait(200);
        QProcess speech, tone;
        speech.start(QStringLiteral("paplay"), {"--latency-msec=20", "-d", "micfeed", m_speech});
        if (kind == RecordingKind::meeting)
            tone.start(QStringLiteral("paplay"), {"--latency-msec=20", "-d", "speakers", m_tone});
        speech.waitForFinished(seconds * 1000);
        tone.waitForFinished(seconds * 1000);
        QTest::qWait(int(std::max<qint64>(0, seconds * 1000 - since.elapsed())));
        RecorderRig::await(rig.recorder->stop());
        timing.total = double(since.elapsed()) / 1000;
        if (queued.size() != 1)
            return {};
        return rig.library->findRecording(queued[0][0].value<QUuid>()).value_or(Recording());
    }

    // The recording lasted as asked: from its start until the stop, within the test's own run.
    static void checkDuration(const Recording& rec, int seconds, const Timing& timing) {
        QVERIFY2(rec.duration >= seconds - 0.05 && rec.duration <= timing.total + 0.05,
                 qPrintable(QStringLiteral("%1 of %2").arg(rec.duration).arg(timing.total)));
    }

    // AAC at the stream's rate and channels, as long as the recording: its audio begins once the streams
    // run (the time the start took, which a busy machine lengthens) and may miss the last block in flight.
    static void checkFile(const QString& path, int rate, int channels, const Recording& rec,
                          const Timing& timing) {
        const QJsonObject info = probe(path);
        const QJsonObject stream = info[u"streams"].toArray().at(0).toObject();
        QCOMPARE(stream[u"codec_name"].toString(), u"aac"_qs);
        QCOMPARE(stream[u"sample_rate"].toString(), QString::number(rate));
        QCOMPARE(stream[u"channels"].toInt(), channels);
        const double length = info[u"format"].toObject()[u"duration"].toString().toDouble();
        QVERIFY2(length > rec.duration - timing.start - 0.3 && length < rec.duration + 0.1,
                 qPrintable(QStringLiteral("%1: %2 of %3, start %4")
                                .arg(path)
                                .arg(length)
                                .arg(rec.duration)
                                .arg(timing.start)));
    }

    // The speech is in the microphone's file: as much loud sound as was spoken.
    void checkSpeech(const QString& micPath) const {
        const AudioBlock heard = decodeAll(micPath);
        const double loud = loudTime(heard.channels[0], heard.sampleRate);
        QVERIFY2(std::abs(loud - m_spoken) < 0.3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(loud).arg(m_spoken)));
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment's sound server (scripts/test-env)");
        QVERIFY(m_dir.isValid());
        bool ok = false;
        m_speech = m_dir.filePath("speech.wav");
        run("espeak-ng", {"-v", "en-us", "-s", "150", "-w", m_speech, "one two three"}, &ok);
        QVERIFY(ok);
        const AudioBlock speech = decodeAll(m_speech);
        m_spoken = loudTime(speech.channels[0], speech.sampleRate);
        QVERIFY2(m_spoken > 0.5 && m_spoken < 1.6, qPrintable(QString::number(m_spoken)));
        m_tone = m_dir.filePath("tone.wav");
        run("sox",
            {"-n", "-r", "48000", "-c", "2", "-b", "16", m_tone, "synth", "2", "sine", "1000", "vol", "0.5"},
            &ok);
        QVERIFY(ok);
    }

    void meetingRecordsBothSides() {
        TimerClock timers;
        RecorderRig rig({}, systemSoundServer(), &Clock::system(), &timers);
        Timing timing;
        const Recording rec = record(rig, RecordingKind::meeting, 3, timing);
        QCOMPARE(rec.status, Recording::Status::transcribing);
        QCOMPARE(rec.audioFiles, (QStringList{u"mic.m4a"_qs, u"system.m4a"_qs}));
        QCOMPARE(rec.errorMessage, std::nullopt);
        checkDuration(rec, 3, timing);
        QCOMPARE(rig.library->pendingRecordings().size(), 1);
        const QString folder = rig.folderOf(rec.id);
        checkFile(folder + u"/mic.m4a"_qs, 16000, 1, rec, timing);
        checkFile(folder + u"/system.m4a"_qs, 48000, 2, rec, timing);
        checkSpeech(folder + u"/mic.m4a"_qs);
        // The tone is in the system file, and the speech did not leak into it.
        const AudioBlock system = decodeAll(folder + u"/system.m4a"_qs);
        const double toneTime = loudTime(system.channels[0], 48000);
        QVERIFY2(toneTime > 1.8 && toneTime < 2.6, qPrintable(QString::number(toneTime)));
    }

    void noteRecordsTheMicrophoneOnly() {
        TimerClock timers;
        RecorderRig rig({}, systemSoundServer(), &Clock::system(), &timers);
        QList<float> highest;
        connect(rig.recorder.get(), &Recorder::levelsChanged, this,
                [&] { highest << rig.recorder->levels().last(); });
        Timing timing;
        const Recording rec = record(rig, RecordingKind::note, 2, timing);
        QCOMPARE(rec.status, Recording::Status::transcribing);
        QCOMPARE(rec.title, u"Voice note"_qs);
        QCOMPARE(rec.audioFiles, QStringList{u"mic.m4a"_qs});
        checkDuration(rec, 2, timing);
        const QString folder = rig.folderOf(rec.id);
        QVERIFY(!QFile::exists(folder + u"/system.m4a"_qs));
        checkFile(folder + u"/mic.m4a"_qs, 16000, 1, rec, timing);
        checkSpeech(folder + u"/mic.m4a"_qs);
        // The level bars followed the voice: silence at first, loud while it spoke.
        QVERIFY(highest.size() > 5);
        QVERIFY(*std::max_element(highest.begin(), highest.end()) > 0.5);
        QVERIFY(*std::min_element(highest.begin(), highest.end()) < 0.1);
    }
};

QTEST_GUILESS_MAIN(TestRecorderSound)
#include "tst_recorder_sound.moc"
