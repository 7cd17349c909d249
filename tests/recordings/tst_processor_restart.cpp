// The real program killed while it transcribes a long voice note, and while it downloads a link: the
// record stays transcribing (or downloading), and the next start finishes it.

#include "audio/AudioTestSupport.h"
#include "fakes/FakeHub.h"
#include "fakes/Slowdown.h"
#include "model/RecordJson.h"
#include "recordings/TalvoProcess.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;
using namespace talvo::test;
using talvo::testing::FakeHub;

namespace {

// Settings that choose the classic recogniser and skip the first-run window.
bool writeSettings(const TalvoProcess& talvo) {
    // The program reads its settings at start, so both tests write them before launching it. A
    // folder that could not be made shows up as a failed open, and so as false.
    QDir().mkpath(talvo.config() + u"/Talvo"_qs);
    QFile settings(talvo.config() + u"/Talvo/Talvo.json"_qs);
    return settings.open(QIODevice::WriteOnly) && settings.write(R"({"engine": "classic", "onboarded": true})") > 0;
}

// The folders under Recordings that hold a record.
QStringList recordFolders(const TalvoProcess& talvo) {
    QStringList folders;
    // Lists direct children only and skips a folder without recording.json. The order is the file
    // system's, so callers take first() once the list has exactly one entry.
    QDirIterator it(talvo.recordings(), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString folder = it.next();
        if (QFile::exists(folder + u"/recording.json"_qs))
            folders << folder;
    }
    return folders;
}

} // namespace

// Each test runs the program twice over one temporary home. SIGKILL ends the first run, so none of
// its shutdown code can tidy up and the second run has just the files on disk to go by.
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
        // Adds a second of silence to the phrase, plays it 41 times (once and 40 repeats) and cuts
        // the result at 100 s. That length is reached if phrase and pause together last at least
        // 100 / 41, about 2.44 s. -D turns dithering off, which keeps the samples free of random
        // noise.
        run(u"sox"_qs, {"-D", raw, "-r", "16000", "-c", "1", speech, "pad", "0", "1", "repeat", "40", "trim", "0", "100"},
            &ok);
        QVERIFY(ok);

        // The record is put on disk as a stopped voice note still waiting for its text:
        // transcribing, with audio but no segments and no length set. The program is not running
        // yet, so what shows up in the record later was written by it.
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
        // Closing flushes the buffered JSON; until then the program could find an empty or partial
        // file.
        stored.close();
        QVERIFY(writeSettings(talvo));

        QVERIFY(talvo.start({}));
        // Polls the stored record, not the process: once progress is in it, the first 50 s are
        // done and the second chunk is still to come.
        QTRY_VERIFY_WITH_TIMEOUT(storedRecord(folder).contains(u"progress"_qs), scaledMs(180000));
        QVERIFY(talvo.end(SIGKILL));
        const QJsonObject cut = storedRecord(folder);
        // If the transcription ended before the signal, the rest would prove nothing about a
        // restart, so that case fails with its own message.
        QVERIFY2(cut[u"status"].toString() == u"transcribing"_qs,
                 qPrintable(u"killed too late to show anything: "_qs + cut[u"status"].toString()));
        // Text from the first chunk is not kept in the record, so segments found later come from
        // the second run.
        QVERIFY(cut[u"segments"].toArray().isEmpty());

        TalvoProcess next(home.path());
        QVERIFY(next.bus.isUp());
        QVERIFY(next.start({}));
        QTRY_COMPARE_WITH_TIMEOUT(storedRecord(folder)[u"status"].toString(), u"ready"_qs, scaledMs(240000));
        const QJsonObject done = storedRecord(folder);
        QVERIFY(!done.contains(u"progress"_qs));
        QVERIFY(!done[u"segments"].toArray().isEmpty());
        const double length = done[u"duration"].toDouble();
        // The note was stored without a length, so this one comes from the program; a second
        // either way leaves room for what AAC encoding adds.
        QVERIFY2(length > 99 && length < 101, qPrintable(QString::number(length)));
        QVERIFY(next.end(SIGTERM));
    }

    // The fake server freezes the download at half, so the kill lands in the middle of it however
    // fast the machine is.
    void linkKilledWhileDownloadingIsImportedAnewAtTheNextStart() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString raw = home.filePath(u"raw.wav"_qs);
        const QString speech = home.filePath(u"speech.wav"_qs);
        bool ok = false;
        run(u"espeak-ng"_qs, {"-v", "en-us", "-w", raw, "open the door please and send the message to my team"}, &ok);
        QVERIFY(ok);
        run(u"sox"_qs, {"-D", raw, "-r", "16000", "-c", "1", speech}, &ok);
        QVERIFY(ok);
        QFile wav(speech);
        QVERIFY(wav.open(QIODevice::ReadOnly));
        const QByteArray audio = wav.readAll();

        // The first run gets half of the file, then the server holds the connection open.
        FakeHub hub;
        const QString target = u"/talk.wav"_qs;
        auto half = FakeHub::Response::answer(200, audio);
        half.contentType = "audio/x-wav";
        half.sendBytes = audio.size() / 2;
        half.then = FakeHub::Response::Then::stall;
        hub.setResponse(target, half);
        const QString link = hub.baseUrl().toString() + target;

        TalvoProcess talvo(home.path());
        QVERIFY(talvo.bus.isUp());
        QVERIFY(writeSettings(talvo));
        // The link is a query value inside another URL, so its own reserved characters are
        // escaped: the slash before talk.wav travels as %2F.
        QVERIFY(talvo.start({u"talvo://transcribe?url="_qs + QString::fromLatin1(QUrl::toPercentEncoding(link))}));
        // Both waits are needed before the kill: the request shows that the download began, the
        // folder that its record reached the disk. The second also keeps first() off an empty
        // list.
        QTRY_COMPARE_WITH_TIMEOUT(hub.requestCount(target), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(recordFolders(talvo).size(), 1, 20000);
        const QString cutFolder = recordFolders(talvo).first();
        QVERIFY(talvo.end(SIGKILL));
        const QJsonObject cut = storedRecord(cutFolder);
        QCOMPARE(cut[u"status"].toString(), u"transcribing"_qs);
        QCOMPARE(cut[u"stage"].toString(), u"Downloading audio\u2026"_qs);
        QCOMPARE(cut[u"sourceURL"].toString(), link);
        // The half-received file is not listed as audio; the stored link is what the next start
        // has to work from.
        QVERIFY(cut[u"audioFiles"].toArray().isEmpty());

        // Replaced before the second start, or the new download would stall like the first.
        hub.setResponse(target, [&] {
            auto whole = FakeHub::Response::answer(200, audio);
            whole.contentType = "audio/x-wav";
            return whole;
        }());
        TalvoProcess next(home.path());
        QVERIFY(next.bus.isUp());
        QVERIFY(next.start({}));
        // The hub counts over both runs, so 2 means one fresh request.
        QTRY_COMPARE_WITH_TIMEOUT(hub.requestCount(target), 2, 60000);
        // One record in the end: the new import, ready; the cut-off one is gone.
        QTRY_VERIFY_WITH_TIMEOUT(recordFolders(next).size() == 1 &&
                                     storedRecord(recordFolders(next).first())[u"status"].toString() == u"ready"_qs,
                                 240000);
        const QString folder = recordFolders(next).first();
        // Folders are named after the record's id, so another folder means that the link was
        // imported as a new record.
        QVERIFY(folder != cutFolder);
        const QJsonObject done = storedRecord(folder);
        QCOMPARE(done[u"sourceURL"].toString(), link);
        QCOMPARE(done[u"title"].toString(), u"talk"_qs);
        QVERIFY(!done.contains(u"stage"_qs));
        QCOMPARE(done[u"audioFiles"].toArray(), QJsonArray{u"source.wav"_qs});
        QFile downloaded(folder + u"/source.wav"_qs);
        QVERIFY(downloaded.open(QIODevice::ReadOnly));
        // Equal byte for byte, so the result is one whole download and not a second one appended
        // to the first half.
        QCOMPARE(downloaded.readAll(), audio);
        QVERIFY(!done[u"segments"].toArray().isEmpty());
        QVERIFY(next.end(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(TestProcessorRestart)
#include "tst_processor_restart.moc"
