// The real program killed while it transcribes a long voice note: the record stays transcribing, and
// the next start transcribes it again to the end.

#include "audio/AudioTestSupport.h"
#include "model/RecordJson.h"
#include "recordings/TalvoProcess.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;
using namespace talvo::test;

class TestProcessorRestart : public QObject {
    Q_OBJECT
private slots:
    void killedWhileProcessingFinishesAtTheNextStart() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        TalvoProcess talvo(home.path());
        QVERIFY(talvo.bus.isUp());

        // The classic recogniser hears the file 50 s at a time: 100 s give one progress report halfway
        // through and a second chunk during which to stop the program.
        const QString raw = home.filePath(u"raw.wav"_qs);
        const QString speech = home.filePath(u"speech.wav"_qs);
        bool ok = false;
        run(u"espeak-ng"_qs, {"-v", "en-us", "-w", raw, "open the door please and send the message to my team"}, &ok);
        QVERIFY(ok);
        run(u"sox"_qs, {"-D", raw, "-r", "16000", "-c", "1", speech, "pad", "0", "1", "repeat", "40", "trim", "0", "100"},
            &ok);
        QVERIFY(ok);

        Recording note;
        note.id = QUuid::createUuid();
        note.kind = RecordingKind::note;
        note.title = u"Voice note"_qs;
        note.date = QDateTime::currentDateTimeUtc();
        note.status = Recording::Status::transcribing;
        note.audioFiles = {u"mic.m4a"_qs};
        const QString folder = talvo.recordings() + u'/' + uuidText(note.id);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(ffmpegMake(folder + u"/mic.m4a"_qs, {"-i", speech, "-c:a", "aac"}));
        QFile stored(folder + u"/recording.json"_qs);
        QVERIFY(stored.open(QIODevice::WriteOnly) && stored.write(recordjson::encode(note)) > 0);
        stored.close();
        QDir().mkpath(talvo.config() + u"/Talvo"_qs);
        QFile settings(talvo.config() + u"/Talvo/Talvo.json"_qs);
        QVERIFY(settings.open(QIODevice::WriteOnly) &&
                settings.write(R"({"engine": "classic", "onboarded": true})") > 0);
        settings.close();

        QVERIFY(talvo.start({}));
        QTRY_VERIFY_WITH_TIMEOUT(storedRecord(folder).contains(u"progress"_qs), 180000);
        QVERIFY(talvo.end(SIGKILL));
        const QJsonObject cut = storedRecord(folder);
        QVERIFY2(cut[u"status"].toString() == u"transcribing"_qs,
                 qPrintable(u"killed too late to show anything: "_qs + cut[u"status"].toString()));
        QVERIFY(cut[u"segments"].toArray().isEmpty());

        TalvoProcess next(home.path());
        QVERIFY(next.bus.isUp());
        QVERIFY(next.start({}));
        QTRY_COMPARE_WITH_TIMEOUT(storedRecord(folder)[u"status"].toString(), u"ready"_qs, 240000);
        const QJsonObject done = storedRecord(folder);
        QVERIFY(!done.contains(u"progress"_qs));
        QVERIFY(!done[u"segments"].toArray().isEmpty());
        const double length = done[u"duration"].toDouble();
        QVERIFY2(length > 99 && length < 101, qPrintable(QString::number(length)));
        QVERIFY(next.end(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(TestProcessorRestart)
#include "tst_processor_restart.moc"
