/*
 * Runs the recorder's imports of local files and links against a test rig, with a loopback HTTP
 * server in place of the web. Each test starts an import, then checks the record in the library,
 * the files in its folder, the selection and the ids announced through readyForProcessing. The
 * signal spy has to exist before the import starts, since it sees only later emissions. Copies and
 * downloads finish while the event loop runs, so their results are awaited with the QTRY macros.
 * Tests that look into a record's folder flush the library first, so that pending record writes
 * are on disk.
 */
#include "recordings/RecorderRig.h"
#include "fakes/FakeHub.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace talvo;
using namespace talvo::test;
using talvo::testing::FakeHub;

namespace {

// A failed check returns only from this helper: the test is marked as failed, but its caller
// carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The marker text tells a file that cannot be opened from an empty one, and shows up in the output
// of a failed comparison.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Ids come in the order of emission with repeats kept, so comparing the list also catches a wrong
// order or a record queued twice.
QList<QUuid> queued(const QSignalSpy& spy) {
    QList<QUuid> ids;
    for (const QList<QVariant>& call : spy)
        ids << call.at(0).toUuid();
    return ids;
}

// "title | sourceFileName | audio files | status | error" of a record.
QString describeRecord(const Recording& r) {
    // Unset optionals become "-", while a record without audio files leaves its field empty, hence
    // the two spaces in "gone.mp3 |  | failed".
    return QStringList{r.title, r.sourceFileName.value_or(u"-"_qs), r.audioFiles.join(u','), rawValue(r.status),
                       r.errorMessage.value_or(u"-"_qs)}
        .join(u" | "_qs);
}

} // namespace

// Every test builds its own rig, and the server or source files it needs, so no test relies on
// records left by another.
class TestRecorderImport : public QObject {
    Q_OBJECT
private slots:
    // Each row imports files given by name ("!" before a name: the file does not exist). The records
    // come in the order given; the copied ones are queued in that order and the last one is selected.
    void importFile_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("two files in order")
            << QStringList{u"Team sync.mp3"_qs, u"call.m4a"_qs}
            << QStringList{u"Team sync | Team sync.mp3 | source.mp3 | transcribing | -"_qs,
                           u"call | call.m4a | source.m4a | transcribing | -"_qs};
        // Only the last dot separates the extension: "Talk.v2" stays whole as the title, and the
        // copy's extension is put in lower case.
        QTest::newRow("upper-case extension, two dots")
            << QStringList{u"Talk.v2.WAV"_qs} << QStringList{u"Talk.v2 | Talk.v2.WAV | source.wav | transcribing | -"_qs};
        // Without an extension to carry over, the copy is named as m4a.
        QTest::newRow("no extension") << QStringList{u"memo"_qs}
                                      << QStringList{u"memo | memo | source.m4a | transcribing | -"_qs};
        // The unreadable file still gets its record, named from the path, and does not stop the
        // batch: c.ogg after it is copied and queued.
        QTest::newRow("a file that cannot be read, between two that can")
            << QStringList{u"a.mp3"_qs, u"!gone.mp3"_qs, u"c.ogg"_qs}
            << QStringList{u"a | a.mp3 | source.mp3 | transcribing | -"_qs,
                           u"gone | gone.mp3 |  | failed | Couldn't copy the file: No such file or directory"_qs,
                           u"c | c.ogg | source.ogg | transcribing | -"_qs};
    }
    void importFile() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, records);
        RecorderRig rig;
        QSignalSpy enqueued(rig.recorder.get(), &Recorder::readyForProcessing);
        QTemporaryDir files;
        QList<QUrl> urls;
        for (const QString& name : names) {
            const QString path = files.filePath(QString(name).remove(u'!'));
            // The content is the name itself, so a copy that landed in the wrong record would be
            // noticed.
            if (!name.startsWith(u'!'))
                writeFile(path, name.toUtf8() + " audio");
            urls << QUrl::fromLocalFile(path);
        }

        rig.recorder->importFile(urls);
        QTRY_COMPARE(rig.library->recordings().size(), names.size());
        // The library lists the newest first, so first() is the last file given.
        QTRY_COMPARE(rig.appState->selectedRecording(), rig.library->recordings().first().id);
        rig.library->flush();

        // Equal dates keep the order of arrival, newest first.
        QList<Recording> stored = rig.library->recordings();
        // Oldest first again, so that stored[i] belongs to names[i].
        std::reverse(stored.begin(), stored.end());
        QStringList described;
        QList<QUuid> copied;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const Recording& r = stored[i];
            described << describeRecord(r);
            QCOMPARE(r.kind, RecordingKind::file);
            const QStringList inFolder = QDir(rig.folderOf(r.id)).entryList(QDir::Files);
            if (r.status == Recording::Status::transcribing) {
                copied << r.id;
                QCOMPARE(readFile(rig.folderOf(r.id) + u'/' + r.audioFiles.first()), names[i].toUtf8() + " audio");
                // QDir sorts by name, which puts recording.json before source.*.
                QCOMPARE(inFolder, (QStringList{u"recording.json"_qs, r.audioFiles.first()}));
            } else {
                QCOMPARE(inFolder, QStringList{u"recording.json"_qs});
            }
        }
        QCOMPARE(described, records);
        // Failed records were left out of `copied`, so this also proves they are not queued: the
        // mixed row expects only a and c.
        QCOMPARE(queued(enqueued), copied);
        QCOMPARE(rig.appState->selectedRecording(), stored.last().id);
    }

    // The disk refuses the copy halfway (a file size limit the kernel enforces, for root too): the
    // record fails and the partial copy is removed.
    void failedCopyLeavesNoPartialFile() {
        RecorderRig rig;
        QSignalSpy enqueued(rig.recorder.get(), &Recorder::readyForProcessing);
        QTemporaryDir files;
        const QString path = files.filePath(u"long.mp3"_qs);
        // Written before the limit is lowered, because the limit would stop this 3 MiB write as
        // well.
        writeFile(path, QByteArray(3 * 1024 * 1024, 'x'));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG instead,
        // whose text is the "File too large" expected below.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit drops, to 1 MiB and 10 bytes, about a third of the source. The hard
        // limit stays, so the old value can be set again without privileges.
        limited.rlim_cur = 1024 * 1024 + 10;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        rig.recorder->importFile({QUrl::fromLocalFile(path)});
        QTRY_COMPARE(rig.library->recordings().size(), 1);
        // Limit and handler belong to the whole process, so they are put back before the checks
        // below, which leave the test when they fail.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        // Read without further waiting: the record has to arrive in the library already failed.
        const Recording r = rig.library->recordings().first();
        rig.library->flush();
        QCOMPARE(r.status, Recording::Status::failed);
        QCOMPARE(r.errorMessage.value_or(QString()), u"Couldn't copy the file: File too large"_qs);
        // Hidden files are listed too, so a leftover under a dotted temporary name would count.
        QCOMPARE(QDir(rig.folderOf(r.id)).entryList(QDir::Files | QDir::Hidden), QStringList{u"recording.json"_qs});
        QCOMPARE(enqueued.size(), 0);
    }

    // Link texts as typed or pasted; "$HUB" is the loopback server's "127.0.0.1:PORT". A usable link
    // gives a record at once and ends fetched and queued, or failed with the importer's message.
    void importLink_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sourceURL"); // empty: refused with the alert
        QTest::addColumn<QString>("ending");    // "title | sourceFileName | audio | status | error"
        QTest::newRow("surrounding spaces and a line break")
            << u"  http://$HUB/talks/Q3%20review.mp3 \n"_qs << u"http://$HUB/talks/Q3%20review.mp3"_qs
            << u"Q3 review | 127.0.0.1 | source.mp3 | transcribing | -"_qs;
        // The capitals are recognised as a scheme, so no https is put in front; the stored link
        // has the scheme in lower case.
        QTest::newRow("scheme in capitals is kept")
            << u"HTTP://$HUB/talks/Q3%20review.mp3"_qs << u"http://$HUB/talks/Q3%20review.mp3"_qs
            << u"Q3 review | 127.0.0.1 | source.mp3 | transcribing | -"_qs;
        // The refused connection on port 1 fails the download without the test server. The title
        // stays the host, as in the 404 row; only a fetched file gives its own name.
        QTest::newRow("no scheme: https is added")
            << u"127.0.0.1:1/a.mp3"_qs << u"https://127.0.0.1:1/a.mp3"_qs
            << u"127.0.0.1 | 127.0.0.1 |  | failed | Connection refused"_qs;
        QTest::newRow("the server answers 404")
            << u"http://$HUB/gone.mp3"_qs << u"http://$HUB/gone.mp3"_qs
            << u"127.0.0.1 | 127.0.0.1 |  | failed | Download failed: the server answered 404"_qs;
        QTest::newRow("http without a host") << u"http:talks/a.mp3"_qs << QString() << QString();
        QTest::newRow("text that starts with http") << u"httpnothing"_qs << QString() << QString();
        QTest::newRow("empty") << u" \n"_qs << QString() << QString();
        QTest::newRow("not a link") << u"javascript:alert(1)"_qs << QString() << QString();
    }
    void importLink() {
        QFETCH(QString, text);
        QFETCH(QString, sourceURL);
        QFETCH(QString, ending);
        FakeHub hub;
        auto audio = FakeHub::Response::answer(200, "audio bytes");
        audio.contentType = "audio/mpeg";
        hub.setResponse(u"/talks/Q3%20review.mp3"_qs, audio);
        const QString address = hub.baseUrl().authority();
        RecorderRig rig;
        QSignalSpy enqueued(rig.recorder.get(), &Recorder::readyForProcessing);

        rig.recorder->importLink(QString(text).replace(u"$HUB"_qs, address));

        if (sourceURL.isEmpty()) {
            QCOMPARE(rig.alerts.shown.size(), size_t(1));
            QCOMPARE(rig.alerts.shown[0].message, u"That doesn't look like a link"_qs);
            QCOMPARE(rig.alerts.shown[0].informativeText,
                     u"Paste a YouTube, Apple Podcasts, podcast feed or audio file link."_qs);
            QVERIFY(rig.library->recordings().isEmpty());
            // A refused link leaves no folder behind either; the parent folder may not have been
            // created at all.
            QVERIFY(!QDir(rig.library->recordingsURL()).exists() || QDir(rig.library->recordingsURL()).isEmpty());
            return;
        }
        // No waiting from here to the selection check: importLink must have added the record
        // before it returned.
        QVERIFY(rig.alerts.shown.empty());
        // At once: the record, downloading, selected.
        QCOMPARE(rig.library->recordings().size(), 1);
        const Recording started = rig.library->recordings().first();
        QCOMPARE(started.kind, RecordingKind::file);
        QCOMPARE(started.title, u"127.0.0.1"_qs);
        QCOMPARE(started.stage.value_or(QString()), u"Downloading audio…"_qs);
        QCOMPARE(started.status, Recording::Status::transcribing);
        QCOMPARE(started.sourceURL.value_or(QString()), QString(sourceURL).replace(u"$HUB"_qs, address));
        QCOMPARE(rig.appState->selectedRecording(), started.id);

        // The cleared stage marks the end. The status cannot, since it is transcribing both during
        // the download and after a successful one.
        QTRY_VERIFY(!rig.library->findRecording(started.id)->stage);
        const Recording ended = *rig.library->findRecording(started.id);
        QCOMPARE(describeRecord(ended), ending);
        QVERIFY(!ended.progress);
        const bool fetched = ended.status == Recording::Status::transcribing;
        QCOMPARE(ended.appName, fetched ? std::optional<QString>(u"127.0.0.1"_qs) : std::nullopt);
        QCOMPARE(queued(enqueued), fetched ? QList<QUuid>{started.id} : QList<QUuid>{});
        if (fetched)
            QCOMPARE(readFile(rig.folderOf(started.id) + u"/source.mp3"_qs), QByteArray("audio bytes"));
    }

    // The download starts only once the link's record is on disk, so a crash meanwhile never leaves
    // downloaded audio that no record names. The disk here is held until the test lets it go.
    void downloadWaitsForTheRecordOnDisk() {
        FakeHub hub;
        hub.setFile(u"/talk.mp3"_qs, "audio bytes");
        RecorderRig rig;
        QSemaphore diskFree;
        // The semaphore starts empty, so the first write blocks here. The 10 s bound keeps a
        // failing run from hanging for good.
        rig.library->setBeforeWrite([&](const QString&) { diskFree.tryAcquire(1, 10000); });
        QSignalSpy enqueued(rig.recorder.get(), &Recorder::readyForProcessing);

        rig.recorder->importLink(hub.baseUrl().toString() + u"/talk.mp3"_qs);
        const Recording started = rig.library->recordings().first();
        // Gives a request sent too early the time to reach the server and be counted.
        QTest::qWait(300);
        QCOMPARE(hub.requestCount(u"/talk.mp3"_qs), 0);
        QVERIFY(!QFile::exists(rig.folderOf(started.id) + u"/recording.json"_qs));

        // More permits than the one write needs, so that later writes of the record pass without
        // waiting.
        diskFree.release(100);
        QTRY_COMPARE(queued(enqueued), QList<QUuid>{started.id});
        QCOMPARE(hub.requestCount(u"/talk.mp3"_qs), 1);
        rig.library->flush();
        QCOMPARE(readFile(rig.folderOf(started.id) + u"/source.mp3"_qs), QByteArray("audio bytes"));
        QVERIFY(recordjson::decodeRecording(readFile(rig.folderOf(started.id) + u"/recording.json"_qs)));
    }

    // Progress reaches the record on the main thread while the download runs; quitting cuts the download
    // off and leaves the record downloading, for the next start to take up again. Another import runs
    // beside it meanwhile.
    void progressThenQuit() {
        FakeHub hub;
        auto slow = FakeHub::Response::answer(200);
        slow.generatedSize = 4 * 1024 * 1024;
        // 3 of 4 MiB arrive before the stall: enough to pass the 0.25 awaited below, while the
        // download can never complete by itself.
        slow.sendBytes = 3 * 1024 * 1024;
        slow.then = FakeHub::Response::Then::stall;
        hub.setResponse(u"/long.mp3"_qs, slow);
        hub.setFile(u"/short.mp3"_qs, "short");
        RecorderRig rig;
        QSignalSpy enqueued(rig.recorder.get(), &Recorder::readyForProcessing);

        rig.recorder->importLink(hub.baseUrl().toString() + u"/long.mp3"_qs);
        rig.recorder->importLink(hub.baseUrl().toString() + u"/short.mp3"_qs);
        QCOMPARE(rig.library->recordings().size(), 2);
        const QUuid longID = rig.library->recordings().last().id;
        const QUuid shortID = rig.library->recordings().first().id;
        // The short import is queued while the long one is still stalled, so downloads do not wait
        // for each other.
        QTRY_COMPARE(queued(enqueued), QList<QUuid>{shortID});
        QTRY_VERIFY(rig.library->findRecording(longID)->progress.value_or(0) >= 0.25);

        // Destroying the recorder stands for quitting; the library lives on, so the record can
        // still be examined.
        rig.recorder.reset();
        // Delivers whatever the cut download had already posted, so that a late failure or result
        // would show in the record.
        QCoreApplication::processEvents();
        rig.library->flush();
        const Recording cut = *rig.library->findRecording(longID);
        QCOMPARE(cut.status, Recording::Status::transcribing);
        // The stage left in place is what tells this record from one whose download is done.
        QCOMPARE(cut.stage.value_or(QString()), u"Downloading audio…"_qs);
        QVERIFY(!cut.errorMessage);
        QVERIFY(cut.audioFiles.isEmpty());
        QCOMPARE(QDir(rig.folderOf(longID)).entryList(QDir::Files | QDir::Hidden), QStringList{u"recording.json"_qs});
    }
};

// The event loop that the QTRY waits depend on comes from a QCoreApplication, so no display is
// needed.
QTEST_GUILESS_MAIN(TestRecorderImport)
#include "tst_recorder_import.moc"
