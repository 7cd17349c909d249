/*
 * Exercises the library's storage from start to end: loading a folder, settling what it finds
 * there, changing lists and recordings in memory, and writing them back in the background. Most
 * tests prepare files through the fixture, open a Library, make changes, call flush, then read the
 * files or open a second library to see what a restart would see. Changes show in memory at once
 * but reach the disk later, so a check of a file needs flush, a wait or the library's destruction
 * first. The crash tests start this same executable again as a child process, which main
 * recognises by an environment variable.
 */
#include "model/LibraryFixture.h"

#include "model/AtomicFile.h"
#include "model/Clock.h"
#include "model/DamagedFile.h"
#include "model/LinkImporterTypes.h"
#include "model/RegularFile.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace talvo;

namespace {

// The fixed instant behind most dates here. The names of files kept aside carry the same moment as
// 20240515T120000Z, so tests can spell them out in full.
const QDateTime noon(QDate(2024, 5, 15), QTime(12, 0), Qt::UTC);

// A plain standard exception. Its what() text is what Library::fail is expected to store as the
// recording's error message.
struct PlainError : std::exception {
    const char* what() const noexcept override { return "disk full"; }
};

// The child of crashAroundADeletion: "base folder, change, killed while writing (1 or 0), dictation id"
// in this variable, one per line.
const char* const crashChildVariable = "TALVO_LIBRARY_CRASH_CHILD";

// Runs in the child process: opens the library on the parent's folder, makes one change and dies
// by SIGKILL. No destructor runs, so nothing still waiting is written on the way out, just as in a
// real crash.
[[noreturn]] void crashChild(const QStringList& args) {
    const QString change = args.value(1);
    const bool killedWhileWriting = args.value(2) == u"1";
    Library lib(
        args.value(0), [](const QString& p) { return QDir(p).removeRecursively(); }, {}, Clock::system());
    // The hook runs before a file is written. Killing here means the change was handed over but
    // its list never reached the disk.
    lib.setBeforeWrite([&](const QString&) {
        if (killedWhileWriting)
            ::kill(::getpid(), SIGKILL);
        QThread::msleep(300); // a slow disk: the kill after the call comes first
    });
    // The two deletions must not return before their list is on disk, while an addition may. With
    // the 300 ms delay above, the kill after the call thus leaves a deletion done and an addition
    // unwritten.
    if (change == u"delete")
        lib.deleteDictations({QUuid::fromString(args.value(3))});
    else if (change == u"clear")
        lib.clearDictations();
    else
        lib.addDictation(LibraryFixture::dictation(u"new"_qs, noon));
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
}

} // namespace

// Each test works in a fixture of its own, so files from one cannot affect another. The
// damaged-file listener is shared by the whole process, which is why tests that set it also remove
// it.
class TestLibrary : public QObject {
    Q_OBJECT
private slots:
    // ---- folder and load --------------------------------------------------------------------------

    void firstStartCreatesFoldersAndWritesNothing() {
        LibraryFixture fx;
        auto lib = fx.open();
        QVERIFY(QFileInfo(fx.path(u"Recordings"_qs)).isDir());
        QVERIFY(QFileInfo(fx.path(u"Dictations"_qs)).isDir());
        QVERIFY(lib->dictations().isEmpty() && lib->recordings().isEmpty());
        QVERIFY(lib->snippets().isEmpty() && lib->dictionary().isEmpty());
        // Hidden files are listed too, so a leftover temporary file would fail this as well as an
        // empty list file written too early.
        QCOMPARE(QDir(fx.base()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void validListFilesLoadWithoutBeingRewritten() {
        LibraryFixture fx;
        const QList<Snippet> snippets{{QUuid::createUuid(), u"sig"_qs, u"Best"_qs}};
        const QList<DictionaryEntry> words{{QUuid::createUuid(), u"tal vo, tal bo"_qs, u"Talvo"_qs}};
        // The two leading spaces are valid JSON but differ from the encoder's output, so any
        // rewrite during the load would show as changed bytes.
        const QByteArray snippetBytes = "  " + recordjson::encode(snippets); // not as the encoder writes it
        fx.writeFile(u"snippets.json"_qs, snippetBytes);
        fx.writeFile(u"dictionary.json"_qs, recordjson::encode(words));
        auto lib = fx.open();
        QCOMPARE(lib->snippets(), snippets);
        QCOMPARE(lib->dictionary(), words);
        QCOMPARE(fx.readFile(u"snippets.json"_qs), snippetBytes);
    }

    void damagedListFileIsKeptAside_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("dictation with a wrong field type")
            << u"dictations.json"_qs
            << QByteArray(R"([{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","date":"2024-05-01T09:30:15Z",)"
                          R"("text":"a","rawText":"a","duration":"long"}])");
        QTest::newRow("snippets not JSON") << u"snippets.json"_qs << QByteArray("[{\"id\":");
        // A file of zero bytes is not an empty list, which would be "[]". It counts as damaged and
        // is kept aside like the others.
        QTest::newRow("empty dictionary file") << u"dictionary.json"_qs << QByteArray();
    }
    void damagedListFileIsKeptAside() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        LibraryFixture fx;
        fx.writeFile(file, bytes);
        auto lib = fx.open();
        // Damage gives an empty list, not a failed load: the library still opens and can be used.
        QVERIFY(lib->dictations().isEmpty() && lib->snippets().isEmpty() && lib->dictionary().isEmpty());
        const QString aside = file + u".damaged-20240515T120000Z"_qs;
        QVERIFY(!fx.exists(file));
        QCOMPARE(fx.readFile(aside), bytes);

        // The next change writes a fresh file; the damaged one stays where the user can find it.
        lib->addDictation(LibraryFixture::dictation(u"one"_qs, noon));
        // All three lists are changed, so whichever file the row names is written again.
        lib->setSnippets({{QUuid::createUuid(), u"a"_qs, u"b"_qs}});
        lib->setDictionary({{QUuid::createUuid(), QString(), u"b"_qs}});
        lib->flush();
        QVERIFY(fx.exists(file));
        QCOMPARE(fx.readFile(aside), bytes);
    }

    // What other writers leave in a dictation list: a byte-order mark and fractional seconds read; a date
    // that does not exist keeps the whole list aside, and the listener hears of it once.
    void dictationListAsOthersWriteIt_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDateTime>("date"); // invalid: the list is kept aside
        // The rows put a date between these two pieces, so they differ from a good entry just in
        // the date or in the bytes before the list.
        const QByteArray id = "\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",";
        const QByteArray rest = ",\"text\":\"a\",\"rawText\":\"a\",\"duration\":1}]";
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF[{" + id + "\"date\":\"2024-05-01T09:30:15Z\"" + rest
                                         << QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::UTC);
        // The fraction is accepted but dropped: 09:30:15.250 loads as 09:30:15.
        QTest::newRow("milliseconds") << "[{" + id + "\"date\":\"2024-05-01T09:30:15.250Z\"" + rest
                                      << QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::UTC);
        // The entry is well formed apart from a day that does not exist. It is not shifted into
        // March; the whole list is refused. The invalid QDateTime tells the test to expect that.
        QTest::newRow("30 February") << "[{" + id + "\"date\":\"2024-02-30T09:30:15Z\"" + rest << QDateTime();
        QTest::newRow("byte-order mark twice")
            << "\xEF\xBB\xBF\xEF\xBB\xBF[{" + id + "\"date\":\"2024-05-01T09:30:15Z\"" + rest << QDateTime();
    }
    void dictationListAsOthersWriteIt() {
        QFETCH(QByteArray, bytes);
        QFETCH(QDateTime, date);
        QStringList heard;
        setDamagedFileListener(
            [&heard](const QString& path, const QString& keptAs, AsideReason) { heard << path << keptAs; });
        heard.clear(); // reports of earlier tests
        // The listener holds a reference to the local list, so it must be gone before that list
        // is. The guard also covers a failed check, which returns from the test early.
        const auto stopListening = qScopeGuard([] { setDamagedFileListener({}); });
        LibraryFixture fx;
        fx.writeFile(u"dictations.json"_qs, bytes);
        auto lib = fx.open();
        if (date.isValid()) {
            QCOMPARE(lib->dictations().size(), 1);
            QCOMPARE(lib->dictations().first().date, date);
            QVERIFY(heard.isEmpty());
            // A list that reads well is left byte for byte as the other writer left it, byte-order
            // mark included.
            QCOMPARE(fx.readFile(u"dictations.json"_qs), bytes);
        } else {
            QVERIFY(lib->dictations().isEmpty());
            // One report gives two strings, the original path and the new one, so an exact match
            // also proves that nothing was reported twice.
            QCOMPARE(heard, (QStringList{fx.path(u"dictations.json"_qs),
                                         fx.path(u"dictations.json.damaged-20240515T120000Z"_qs)}));
            QCOMPARE(fx.readFile(u"dictations.json.damaged-20240515T120000Z"_qs), bytes);
        }
    }

    void unreadableListFileIsKeptAsideToo() {
        LibraryFixture fx;
        QDir().mkpath(fx.path(u"dictionary.json"_qs)); // exists, cannot be read as a file
        auto lib = fx.open();
        QVERIFY(lib->dictionary().isEmpty());
        // Keeping aside works on whatever has the name, here a folder, which moves whole. That
        // frees the name for the write below.
        QVERIFY(QFileInfo(fx.path(u"dictionary.json.damaged-20240515T120000Z"_qs)).isDir());
        const QList<DictionaryEntry> words{{QUuid::createUuid(), QString(), u"Talvo"_qs}};
        lib->setDictionary(words);
        lib->flush();
        QCOMPARE(*recordjson::decodeDictionary(fx.readFile(u"dictionary.json"_qs)), words);
    }

    // Things that are not plain files of a plausible size, in place of a list and of a recording's file:
    // the load neither waits nor runs out of memory, a list is kept aside (with what it was), a recording
    // is skipped and left where it is, and the rest of the library loads.
    void hostileFilesInPlaceOfTheLibrarysFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        // Three files times four kinds give twelve rows.
        for (const QString& file : {u"dictations.json"_qs, u"snippets.json"_qs, u"recording.json"_qs}) {
            for (const QString& kind :
                 {u"named pipe"_qs, u"link to /dev/zero"_qs, u"folder"_qs, u"sparse file over the bound"_qs})
                QTest::addRow("%s, %s", qPrintable(file), qPrintable(kind)) << file << kind;
        }
    }
    void hostileFilesInPlaceOfTheLibrarysFiles() {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        LibraryFixture fx;
        const Recording good = LibraryFixture::recording(u"Good"_qs, noon);
        fx.storeRecording(good);
        const Dictation dictation = LibraryFixture::dictation(u"kept"_qs, noon);
        fx.writeFile(u"dictations.json"_qs, recordjson::encode(QList<Dictation>{dictation}));
        // The bad recording.json goes into a folder with a new id, so the good recording stored
        // above stays intact and must still load.
        const QString relative =
            file == u"recording.json"
                ? u"Recordings/"_qs + uuidText(QUuid::createUuid()) + u"/recording.json"_qs
                : file;
        const QString path = fx.path(relative);
        // In the dictations rows the valid list has just been written to this path and has to make
        // way. In the other rows there is nothing to remove.
        QFile::remove(path);
        QDir().mkpath(QFileInfo(path).path());
        // Opening a pipe for reading normally blocks until a writer appears, and none ever does
        // here. Reading /dev/zero would not end at all.
        if (kind == u"named pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"link to /dev/zero")
            QVERIFY(QFile::link(u"/dev/zero"_qs, path));
        else if (kind == u"folder")
            QVERIFY(QDir().mkpath(path));
        else {
            // One byte over the limit is enough. Growing the file by resize leaves a hole, so the
            // test does not have to write that much data.
            QFile sparse(path);
            QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(fileLimit::library + 1));
        }

        QElapsedTimer timer;
        timer.start();
        auto lib = fx.open();
        // The time limit catches a load that waits or reads far too much but does end at last. One
        // that never returns would hang in open instead.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(lib->recordings(), QList<Recording>{good});
        QCOMPARE(lib->dictations(),
                 file == u"dictations.json" ? QList<Dictation>() : QList<Dictation>{dictation});
        const QString aside = path + u".damaged-20240515T120000Z"_qs;
        if (file == u"recording.json") {
            // exists follows a link to its target while isSymLink looks at the link itself. Asking
            // both covers a link whichever way its target answers.
            QVERIFY(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
            QVERIFY(!QFileInfo(aside).exists());
        } else {
            QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
            QVERIFY(QFileInfo(aside).exists() || QFileInfo(aside).isSymLink());
            // The next change writes a plain file in its place.
            lib->addDictation(LibraryFixture::dictation(u"new"_qs, noon));
            // Together with the added dictation, this changes both lists the rows can name, so the
            // bad one gets its replacement.
            lib->setSnippets({{QUuid::createUuid(), u"a"_qs, u"b"_qs}});
            lib->flush();
            QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        }
    }

    void secondDamageInOneSecondGetsItsOwnName() {
        LibraryFixture fx;
        // The name the next damaged file would get is already taken, as if another had been kept
        // aside in the same second. The second must move to "-2" and not overwrite the first.
        fx.writeFile(u"snippets.json.damaged-20240515T120000Z"_qs, "first");
        fx.writeFile(u"snippets.json"_qs, "second");
        fx.open();
        QCOMPARE(fx.readFile(u"snippets.json.damaged-20240515T120000Z"_qs), QByteArray("first"));
        QCOMPARE(fx.readFile(u"snippets.json.damaged-20240515T120000Z-2"_qs), QByteArray("second"));
    }

    // Entries that are no recording's folder are skipped in silence; a recording's file that is there but
    // is no recording is skipped too, left as it is, and the user hears of it.
    void strayEntriesInRecordingsAreSkipped() {
        QStringList heard;
        // An empty keptAs marks a file that was reported but left in place. Just those are
        // collected here.
        setDamagedFileListener([&heard](const QString& path, const QString& keptAs, AsideReason) {
            if (keptAs.isEmpty())
                heard << path;
        });
        const auto stopListening = qScopeGuard([] { setDamagedFileListener({}); });
        heard.clear();
        LibraryFixture fx;
        const Recording good = LibraryFixture::recording(u"Good"_qs, noon);
        fx.storeRecording(good);
        fx.writeFile(u"Recordings/stray.txt"_qs, "x");
        fx.writeFile(u"Recordings/.DS_Store"_qs, "x");
        // A folder without a recording.json is no damage, so it belongs to the silent group with
        // the stray files. BROKEN has the file but its JSON is cut off, so it is reported.
        QDir().mkpath(fx.path(u"Recordings/EMPTY"_qs));
        fx.writeFile(u"Recordings/BROKEN/recording.json"_qs, "{\"id\":");
        auto lib = fx.open();
        QCOMPARE(lib->recordings(), QList<Recording>{good});
        QCOMPARE(fx.readFile(u"Recordings/BROKEN/recording.json"_qs), QByteArray("{\"id\":"));
        QCOMPARE(heard, QStringList{fx.path(u"Recordings/BROKEN/recording.json"_qs)});
    }

    // A recording's folder is named by its id. One under another name becomes its home under the id;
    // when the id's own folder exists too, the other one is left alone. Never both.
    void folderNotNamedByItsId_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("idFolderToo");
        QTest::newRow("any other name") << u"not-an-id"_qs << false;
        QTest::newRow("the id in lower case") << u"lower"_qs << false;
        QTest::newRow("a copy beside the id's folder") << u"copy"_qs << true;
    }
    void folderNotNamedByItsId() {
        QFETCH(QString, folder);
        QFETCH(bool, idFolderToo);
        LibraryFixture fx;
        // Stored as transcribing so that the change to ready further down can be seen in the file.
        Recording r = LibraryFixture::recording(u"Moved"_qs, noon, Recording::Status::transcribing);
        r.audioFiles = {u"mic.m4a"_qs};
        const QString id = uuidText(r.id);
        // The row could not contain the real name because the id is made in the test. "lower"
        // stands for it until here.
        if (folder == u"lower")
            folder = id.toLower();
        const QByteArray json = recordjson::encode(r);
        fx.writeFile(u"Recordings/"_qs + folder + u"/recording.json"_qs, json);
        fx.writeFile(u"Recordings/"_qs + folder + u"/mic.m4a"_qs, "audio");
        // Stores the same recording a second time under its id. Both folders then claim one id,
        // and just one recording may load.
        if (idFolderToo)
            fx.storeRecording(r);
        auto lib = fx.open();
        QCOMPARE(lib->recordings().size(), 1);
        QCOMPARE(lib->recordings().first().id, r.id);
        QStringList expected{id};
        if (idFolderToo)
            expected << folder;
        // Sorted to match the listing by name below.
        expected.sort();
        QCOMPARE(QDir(fx.path(u"Recordings"_qs)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
        // The whole folder has to move, not just its JSON, or the recording would lose its audio.
        if (!idFolderToo)
            QCOMPARE(fx.readFile(u"Recordings/"_qs + id + u"/mic.m4a"_qs), QByteArray("audio"));

        // Processing goes on in that one folder.
        r.status = Recording::Status::ready;
        // A save goes to the folder named by the id. If the load had not moved the odd folder,
        // this would create a second one beside it.
        lib->upsertRecording(r);
        lib->flush();
        QCOMPARE(QDir(fx.path(u"Recordings"_qs)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
        QCOMPARE(
            recordjson::decodeRecording(fx.readFile(u"Recordings/"_qs + id + u"/recording.json"_qs))->status,
            Recording::Status::ready);
        // The copy is neither merged nor updated; it keeps the bytes it had before the load.
        if (idFolderToo)
            QCOMPARE(fx.readFile(u"Recordings/"_qs + folder + u"/recording.json"_qs), json);
    }

    void titleFixUps_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        // The time after the middle dot is dropped for known generated titles: "Meeting · 10:30"
        // becomes "Meeting".
        QTest::newRow("meeting with time") << u"Meeting · 10:30"_qs << u"Meeting"_qs;
        QTest::newRow("voice note with time") << u"Voice note · 9:05 AM"_qs << u"Voice note"_qs;
        QTest::newRow("app call with time") << u"Zoom call · 14:00"_qs << u"Zoom call"_qs;
        QTest::newRow("plain title") << u"Budget review"_qs << u"Budget review"_qs;
        // Two rules could apply. Cutting just the time would leave "Meeting · Zoom call", but the
        // meeting rule comes first and leaves "Meeting".
        QTest::newRow("meeting prefix wins") << u"Meeting · Zoom call · 14:00"_qs << u"Meeting"_qs;
        QTest::newRow("case matters") << u"zoom Call · 14:00"_qs << u"zoom Call · 14:00"_qs;
    }
    void titleFixUps() {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        LibraryFixture fx;
        fx.storeRecording(LibraryFixture::recording(stored, noon));
        QCOMPARE(fx.open()->recordings().at(0).title, loaded);
    }

    void interruptedRecordingsAreSettled_data() {
        QTest::addColumn<int>("storedStatus");
        QTest::addColumn<QStringList>("audioFiles");
        QTest::addColumn<bool>("hasLink");
        QTest::addColumn<int>("loadedStatus");
        QTest::addColumn<QString>("message");
        using S = Recording::Status;
        const QStringList two{u"mic.m4a"_qs, u"system.m4a"_qs};
        // A recording cut off with audio on disk can still be transcribed, so it moves to
        // transcribing. Without audio there is nothing to work on, so the next row expects failed
        // with a message for the user.
        QTest::newRow("recording with audio")
            << int(S::recording) << two << false << int(S::transcribing) << QString();
        QTest::newRow("recording without audio") << int(S::recording) << QStringList() << false
                                                 << int(S::failed) << u"Talvo quit before this finished."_qs;
        // No audio yet, but the link says where to get it, so the work can start again and the
        // recording must not fail.
        QTest::newRow("transcribing link")
            << int(S::transcribing) << QStringList() << true << int(S::transcribing) << QString();
        QTest::newRow("ready untouched")
            << int(S::ready) << QStringList() << false << int(S::ready) << QString();
        // An earlier failure keeps its empty message; the text about quitting is for recordings
        // settled by this load.
        QTest::newRow("failed untouched")
            << int(S::failed) << QStringList() << false << int(S::failed) << QString();
    }
    void interruptedRecordingsAreSettled() {
        QFETCH(int, storedStatus);
        QFETCH(QStringList, audioFiles);
        QFETCH(bool, hasLink);
        QFETCH(int, loadedStatus);
        QFETCH(QString, message);
        LibraryFixture fx;
        Recording r = LibraryFixture::recording(u"R"_qs, noon, Recording::Status(storedStatus));
        r.audioFiles = audioFiles;
        if (hasLink)
            r.sourceURL = u"https://example.org/a"_qs;
        fx.storeRecording(r);
        // Taken before the load, to show below that the new status is held in memory and not
        // written back.
        const QByteArray stored = fx.readFile(u"Recordings/"_qs + uuidText(r.id) + u"/recording.json"_qs);
        auto lib = fx.open();
        const Recording loaded = lib->recordings().at(0);
        QCOMPARE(int(loaded.status), loadedStatus);
        QCOMPARE(loaded.errorMessage.value_or(QString()), message);
        // Pending covers whatever waits for transcription, so the resumed link counts here
        // although it was not cut off while recording.
        QCOMPARE(lib->pendingRecordings().size(),
                 loadedStatus == int(Recording::Status::transcribing) ? 1 : 0);
        // Only a recording cut off while it recorded still needs its length from its audio.
        const bool cutOff = storedStatus == int(Recording::Status::recording) &&
                            loadedStatus == int(Recording::Status::transcribing);
        QCOMPARE(lib->interruptedRecordings(), cutOff ? QList<QUuid>{r.id} : QList<QUuid>());
        QCOMPARE(fx.readFile(u"Recordings/"_qs + uuidText(r.id) + u"/recording.json"_qs),
                 stored); // memory only
    }

    void recordingsLoadNewestFirstAndStable() {
        LibraryFixture fx;
        const Recording old = LibraryFixture::recording(u"old"_qs, noon.addDays(-1));
        fx.storeRecording(old);
        // Forty recordings share one date, so sorting by date cannot order them and any
        // instability shows.
        for (int i = 0; i < 40; ++i)
            fx.storeRecording(LibraryFixture::recording(QString::number(i), noon));
        // Equal dates keep the order in which the file system lists the folders, although the files
        // are read in parallel.
        QStringList listed;
        // The iterator gives entries in the order the file system lists them, without sorting.
        // That is the order expected for equal dates.
        QDirIterator it(fx.path(u"Recordings"_qs),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext())
            listed << it.next().section(u'/', -1);
        // The older recording may appear anywhere in the listing but must load last, so it is
        // taken out and checked on its own.
        listed.removeAll(uuidText(old.id));
        auto lib = fx.open();
        QStringList loaded;
        for (const Recording& r : lib->recordings())
            loaded << uuidText(r.id);
        QCOMPARE(loaded.size(), 41);
        QCOMPARE(loaded.mid(0, 40), listed);
        QCOMPARE(lib->recordings().last(), old);
        QCOMPARE(lib->findRecording(old.id), old);
        QCOMPARE(lib->findRecording(QUuid::createUuid()), std::nullopt);
    }

    void savedDatesAreWholeSeconds() {
        LibraryFixture fx;
        // The temporary library is destroyed at the end of this statement, which writes the list.
        // The 750 ms are cut off, not rounded up: 12:00:00.750 is read back as 12:00:00.
        fx.open()->addDictation(LibraryFixture::dictation(u"x"_qs, noon.addMSecs(750)));
        QCOMPARE(fx.open()->dictations().at(0).date, noon);
    }

    // A write cut short (a full disk; here the file size limit) fails and leaves the old file whole.
    void shortWriteKeepsTheOldFile() {
        LibraryFixture fx;
        fx.writeFile(u"notes.json"_qs, "old");
        // 4096 bytes against a limit of 100, so the write has to stop part of the way through.
        const QByteArray longer(4096, 'n');
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default this signal ends the process when a write passes the limit. With the signal
        // ignored, the write returns an error that the code under test can handle.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Lowers the soft limit alone. The hard limit stays, so the process may raise its own
        // limit again afterwards.
        small.rlim_cur = 100;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool written = writeFileAtomically(fx.path(u"notes.json"_qs), longer, &error);
        // The limit and the signal handler are put back before the result is checked. A failed
        // check returns at once and would otherwise leave the limit in force for the tests that
        // follow.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, previous);
        QVERIFY(!written);
        QVERIFY2(error.contains(u"large"_qs, Qt::CaseInsensitive), qPrintable(error));
        QCOMPARE(fx.readFile(u"notes.json"_qs), QByteArray("old"));
        // The pattern would also match a temporary file whose name begins with that of the target,
        // so a partial copy left behind fails here.
        QCOMPARE(QDir(fx.base()).entryList({u"notes*"_qs}, QDir::Files | QDir::Hidden),
                 QStringList{u"notes.json"_qs});
        // The same call works once the limit is gone, so the earlier failure left nothing that
        // blocks a later write.
        QVERIFY(writeFileAtomically(fx.path(u"notes.json"_qs), longer, &error));
        QCOMPARE(fx.readFile(u"notes.json"_qs), longer);
    }

    // The two steps of a replacement: the target changes at the commit only, and nothing is left
    // beside it whatever the steps taken.
    void atomicFileSteps_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("lastSucceeds");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("prepared and committed") << u"prepare commit"_qs << true << QByteArray("new");
        QTest::newRow("prepared only") << u"prepare"_qs << true << QByteArray("old");
        QTest::newRow("prepared, then cancelled") << u"prepare cancel"_qs << true << QByteArray("old");
        QTest::newRow("committed without a preparation") << u"commit"_qs << false << QByteArray("old");
        // The first commit uses up the preparation, so the second has nothing to put in place and
        // fails. The content from the first stays.
        QTest::newRow("committed twice") << u"prepare commit commit"_qs << false << QByteArray("new");
    }
    void atomicFileSteps() {
        QFETCH(QString, steps);
        QFETCH(bool, lastSucceeds);
        QFETCH(QByteArray, after);
        LibraryFixture fx;
        fx.writeFile(u"notes.json"_qs, "old");
        {
            // The inner block destroys the object before the folder is checked. In the row that
            // stops after prepare, the destructor alone has to clear up.
            AtomicFile file(fx.path(u"notes.json"_qs));
            bool succeeded = false;
            for (const QString& step : steps.split(u' ')) {
                if (step == u"prepare") {
                    succeeded = file.prepare("new");
                    QCOMPARE(fx.readFile(u"notes.json"_qs), QByteArray("old")); // untouched until the commit
                } else if (step == u"commit") {
                    succeeded = file.commit();
                } else {
                    // Cancelling leaves the flag as the step before set it, so "prepare cancel"
                    // still expects true from the preparation.
                    file.cancel();
                }
            }
            QCOMPARE(succeeded, lastSucceeds);
            // An error text is present exactly when the last prepare or commit failed.
            QCOMPARE(file.errorString().isEmpty(), lastSucceeds);
        }
        QCOMPARE(fx.readFile(u"notes.json"_qs), after);
        QCOMPARE(QDir(fx.base()).entryList(QDir::Files | QDir::Hidden), QStringList{u"notes.json"_qs});
    }

    // The replacement keeps the file's permissions, replaces a link itself and leaves what it pointed at
    // alone (a planted link must not turn a write into one over the user's file), and fails without a trace
    // in a folder that does not exist.
    void atomicFileKeepsModeAndReplacesLinks() {
        LibraryFixture fx;
        fx.writeFile(u"private.json"_qs, "old");
        // Readable and writable by the owner alone. A replacement created with default permissions
        // could open a private file to other users.
        QVERIFY(QFile::setPermissions(fx.path(u"private.json"_qs), QFile::ReadOwner | QFile::WriteOwner));
        const QFile::Permissions before = QFile::permissions(fx.path(u"private.json"_qs));
        QVERIFY(writeFileAtomically(fx.path(u"private.json"_qs), "new"));
        QCOMPARE(QFile::permissions(fx.path(u"private.json"_qs)), before);

        QVERIFY(QFile::link(fx.path(u"private.json"_qs), fx.path(u"link.json"_qs)));
        QVERIFY(writeFileAtomically(fx.path(u"link.json"_qs), "in place of the link"));
        QVERIFY(!QFileInfo(fx.path(u"link.json"_qs)).isSymLink());
        QCOMPARE(fx.readFile(u"link.json"_qs), QByteArray("in place of the link"));
        // Still "new" from the first write. Had the write followed the link, this file would hold
        // the other text.
        QCOMPARE(fx.readFile(u"private.json"_qs), QByteArray("new"));
        QCOMPARE(QFile::permissions(fx.path(u"private.json"_qs)), before);

        QString error;
        QVERIFY(!writeFileAtomically(fx.path(u"missing/a.json"_qs), "x", &error));
        QVERIFY2(error.contains(u"No such file"_qs), qPrintable(error));
        // The missing folder is not created as a side effect of the failed write.
        QVERIFY(!QFileInfo::exists(fx.path(u"missing"_qs)));
    }

    // ---- clips and audio files --------------------------------------------------------------------

    void audioLocations_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("clip present") << u"clip.m4a"_qs << true;
        QTest::newRow("clip deleted") << u"gone.m4a"_qs << false;
        // The test creates this file, and sub/clip.m4a too. Both are therefore refused for leaving
        // the folder or naming a subfolder, not because nothing is there.
        QTest::newRow("leaves the folder") << u"../dictations.json"_qs << false;
        QTest::newRow("subfolder path") << u"sub/clip.m4a"_qs << false;
        QTest::newRow("parent") << u".."_qs << false;
        QTest::newRow("empty") << QString() << false;
    }
    void audioLocations() {
        QFETCH(QString, name);
        QFETCH(bool, found);
        LibraryFixture fx;
        fx.writeFile(u"Dictations/clip.m4a"_qs, "a");
        fx.writeFile(u"Dictations/sub/clip.m4a"_qs, "a");
        fx.writeFile(u"dictations.json"_qs, "[]");
        auto lib = fx.open();
        const auto url = lib->audioFilePath(LibraryFixture::dictation(u"x"_qs, noon, name));
        QCOMPARE(url.has_value(), found);
        if (found)
            QCOMPARE(*url, fx.path(u"Dictations/"_qs + name));

        Recording r = LibraryFixture::recording(u"r"_qs, noon);
        const QString folder = u"Recordings/"_qs + uuidText(r.id) + u'/';
        fx.writeFile(folder + u"b.m4a"_qs, "b");
        fx.writeFile(folder + u"a.m4a"_qs, "a");
        fx.writeFile(folder + u"sub/clip.m4a"_qs, "a");
        // The row's name sits between two good files. It has no file directly in this recording's
        // folder, so every row expects it to be dropped.
        r.audioFiles = {u"b.m4a"_qs, name, u"a.m4a"_qs};
        // The order is that of audioFiles, b before a, and not alphabetical.
        QStringList expected{fx.path(folder + u"b.m4a"_qs), fx.path(folder + u"a.m4a"_qs)};
        QCOMPARE(lib->audioFilePaths(r), expected);
    }

    // ---- dictations -------------------------------------------------------------------------------

    void addDictationKeepsTheNewestTenThousand_data() {
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("notices");
        // At the limit there are two notices, one for the insertion and one for dropping the
        // oldest. Below it just the insertion is told.
        QTest::newRow("full list drops the oldest") << 10000 << 2;
        QTest::newRow("one below the limit drops nothing") << 9999 << 1;
    }
    void addDictationKeepsTheNewestTenThousand() {
        QFETCH(int, present);
        QFETCH(int, notices);
        LibraryFixture fx;
        QList<Dictation> list;
        // One second apart, newest first, so the last entry is the oldest and the one to be
        // dropped.
        for (int i = 0; i < present; ++i)
            list << LibraryFixture::dictation(u"w"_qs, noon.addSecs(-i));
        list.back().audioFile = u"oldest.m4a"_qs;
        fx.writeFile(u"dictations.json"_qs, recordjson::encode(list));
        fx.writeFile(u"Dictations/oldest.m4a"_qs, "a");
        auto lib = fx.open();
        QSignalSpy spy(lib.get(), &Library::dictationsChanged);

        const Dictation added = LibraryFixture::dictation(u"new"_qs, noon.addSecs(5));
        lib->addDictation(added);
        QCOMPARE(spy.size(), notices);
        // Both rows end at 10000: 10001 is cut back to the limit, and 9999 plus one just reaches
        // it.
        QCOMPARE(lib->dictations().size(), qMin(present + 1, 10000));
        QCOMPARE(lib->dictations().first(), added);
        const bool dropped = present == 10000;
        // With 9999 entries the old last one is still last. With 10000 it is gone and its
        // neighbour has taken its place.
        QCOMPARE(lib->dictations().last().id == list.back().id, !dropped);
        lib->flush(); // the clip goes once the list without it is on disk
        QCOMPARE(fx.exists(u"Dictations/oldest.m4a"_qs), !dropped);
        QCOMPARE(fx.refreshes, 1);
        QCOMPARE(fx.open()->dictations(), lib->dictations());
    }

    void deleteDictationsRemovesMatchesAndClips() {
        LibraryFixture fx;
        auto lib = fx.open();
        const Dictation a = LibraryFixture::dictation(u"a"_qs, noon, u"a.m4a"_qs);
        const Dictation b = LibraryFixture::dictation(u"b"_qs, noon, u"b.m4a"_qs);
        const Dictation c = LibraryFixture::dictation(u"c"_qs, noon);
        // New dictations go to the front, so adding a, b, c gives c, b, a. That is why the list
        // below reads c, b once a is deleted.
        for (const Dictation& d : {a, b, c})
            lib->addDictation(d);
        fx.writeFile(u"Dictations/a.m4a"_qs, "a");
        fx.writeFile(u"Dictations/b.m4a"_qs, "b");
        // Leaves out the refreshes caused by the three additions, so the final zero speaks for the
        // deletions alone.
        fx.refreshes = 0;
        QSignalSpy spy(lib.get(), &Library::dictationsChanged);

        // The unknown id beside a known one is ignored and does not stop the deletion.
        lib->deleteDictations({a.id, QUuid::createUuid()});
        QCOMPARE(lib->dictations(), (QList<Dictation>{c, b}));
        // There is no flush before these file checks: deleteDictations returns after the list is
        // written and the clip removed.
        QVERIFY(!fx.exists(u"Dictations/a.m4a"_qs));
        QVERIFY(fx.exists(u"Dictations/b.m4a"_qs));
        QCOMPARE(*recordjson::decodeDictations(fx.readFile(u"dictations.json"_qs)), (QList<Dictation>{c, b}));

        lib->deleteDictations({QUuid::createUuid()}); // no match still tells observers
        QCOMPARE(spy.size(), 2);
        QCOMPARE(fx.refreshes, 0);
    }

    void clearDictationsRemovesNamedClipsOnly() {
        LibraryFixture fx;
        // The second dictation names "../keep.txt", which from the Dictations folder leads to this
        // file. Clearing must not follow the path out of the folder.
        fx.writeFile(u"keep.txt"_qs, "mine");
        fx.writeFile(u"Dictations/a.m4a"_qs, "a");
        fx.writeFile(u"Dictations/unnamed.m4a"_qs, "u");
        fx.writeFile(u"dictations.json"_qs,
                     recordjson::encode(
                         QList<Dictation>{LibraryFixture::dictation(u"a"_qs, noon, u"a.m4a"_qs),
                                          LibraryFixture::dictation(u"x"_qs, noon, u"../keep.txt"_qs)}));
        auto lib = fx.open();
        QSignalSpy spy(lib.get(), &Library::dictationsChanged);
        lib->clearDictations();
        QCOMPARE(spy.size(), 1);
        QVERIFY(lib->dictations().isEmpty());
        QCOMPARE(fx.readFile(u"dictations.json"_qs).trimmed(), QByteArray("[]"));
        QVERIFY(!fx.exists(u"Dictations/a.m4a"_qs));
        // Clearing goes by the names in the list and does not empty the folder, so a clip no
        // dictation mentions survives.
        QVERIFY(fx.exists(u"Dictations/unnamed.m4a"_qs));
        QCOMPARE(fx.readFile(u"keep.txt"_qs), QByteArray("mine"));
        // Clearing asks for one refresh, unlike deleteDictations above, which asks for none.
        QCOMPARE(fx.refreshes, 1);
    }

    void failedWriteKeepsTheChangeInMemory() {
        LibraryFixture fx;
        auto lib = fx.open();
        // A file cannot be renamed over a folder, so the write fails. The folder is made after
        // opening, or the load would have moved it aside.
        QDir().mkpath(fx.path(u"dictations.json"_qs)); // the file cannot be replaced now
        const Dictation d = LibraryFixture::dictation(u"kept"_qs, noon);
        lib->addDictation(d);
        QCOMPARE(lib->dictations(), QList<Dictation>{d});
        lib->flush();
        // The failed write neither removed nor replaced what stood in its way.
        QVERIFY(QFileInfo(fx.path(u"dictations.json"_qs)).isDir());
        QCOMPARE(fx.refreshes, 1);
    }

    void nonFiniteNumbersNeverStopASave() {
        LibraryFixture fx;
        auto lib = fx.open();
        // JSON has no way to write NaN or infinity, so such values need replacing before they are
        // encoded. One bad number must not make the whole list impossible to save.
        lib->addDictation(LibraryFixture::dictation(u"a"_qs, noon, std::nullopt, qQNaN()));
        Recording r = LibraryFixture::recording(u"r"_qs, noon);
        r.duration = qInf();
        r.bookmarks = QList<double>{-qInf()};
        lib->upsertRecording(r);
        lib->flush();
        auto again = fx.open();
        QCOMPARE(again->dictations().size(), 1);
        // Non-finite values come back as 0, and the entries that held them are kept.
        QCOMPARE(again->dictations().at(0).duration, 0.0);
        QCOMPARE(again->recordings().size(), 1);
        QCOMPARE(again->recordings().at(0).bookmarks, QList<double>{0.0});
    }

    // ---- snippets and dictionary ------------------------------------------------------------------

    void snippetAndDictionaryAssignmentsAlwaysSave() {
        LibraryFixture fx;
        auto lib = fx.open();
        QSignalSpy snippetSpy(lib.get(), &Library::snippetsChanged);
        QSignalSpy dictionarySpy(lib.get(), &Library::dictionaryChanged);
        QList<Snippet> snippets{{QUuid::createUuid(), u"sig"_qs, u"Best"_qs}};
        lib->setSnippets(snippets);
        snippets << Snippet{QUuid::createUuid(), u"addr"_qs, u"Main St"_qs};
        lib->setSnippets(snippets);
        QCOMPARE(snippetSpy.size(), 2);
        lib->flush();
        QCOMPARE(*recordjson::decodeSnippets(fx.readFile(u"snippets.json"_qs)), snippets);

        // With the file removed, its return proves that assigning an equal list still writes. The
        // signal count stays at 2 because nothing changed for observers.
        QFile::remove(fx.path(u"snippets.json"_qs));
        lib->setSnippets(snippets); // equal: saved again, nobody told
        QCOMPARE(snippetSpy.size(), 2);
        lib->flush();
        QCOMPARE(*recordjson::decodeSnippets(fx.readFile(u"snippets.json"_qs)), snippets);

        const QList<DictionaryEntry> words{{QUuid::createUuid(), QString(), u"Talvo"_qs}};
        lib->setDictionary(words);
        lib->flush();
        QFile::remove(fx.path(u"dictionary.json"_qs));
        // The same rule for the dictionary: two assignments of equal words give two writes but one
        // notice.
        lib->setDictionary(words);
        lib->flush();
        QCOMPARE(dictionarySpy.size(), 1);
        QCOMPARE(*recordjson::decodeDictionary(fx.readFile(u"dictionary.json"_qs)), words);
        QCOMPARE(fx.refreshes, 0);
    }

    // ---- recordings -------------------------------------------------------------------------------

    void upsertReplacesInPlaceOrInsertsByDate() {
        LibraryFixture fx;
        auto lib = fx.open();
        QSignalSpy spy(lib.get(), &Library::recordingsChanged);
        Recording newest = LibraryFixture::recording(u"newest"_qs, noon);
        const Recording oldest = LibraryFixture::recording(u"oldest"_qs, noon.addDays(-2));
        const Recording middle = LibraryFixture::recording(u"middle"_qs, noon.addDays(-1));
        lib->upsertRecording(newest);
        lib->upsertRecording(oldest);
        lib->upsertRecording(middle);
        // Each new recording is inserted and then sorted into place, and both steps are told: 3 ×
        // 2 = 6.
        QCOMPARE(spy.size(), 6); // insert and sort each
        QCOMPARE(lib->recordings(), (QList<Recording>{newest, middle, oldest}));

        // Replacing does not sort, so the recording stays first although its date is now the
        // oldest. That is one notice, the seventh.
        newest.date = noon.addDays(-5); // keeps its place
        lib->upsertRecording(newest);
        QCOMPARE(spy.size(), 7);
        QCOMPARE(lib->recordings(), (QList<Recording>{newest, middle, oldest}));
        lib->flush();
        QCOMPARE(fx.open()->findRecording(newest.id), newest);
        QCOMPARE(fx.refreshes, 0);
    }

    void namedUpdates() {
        LibraryFixture fx;
        auto lib = fx.open();
        Recording r = LibraryFixture::recording(u"Call"_qs, noon, Recording::Status::recording);
        // Three cases for renameSpeaker below: the exact name, no speaker at all, and the same
        // name in another case.
        r.segments = {{QUuid::createUuid(), 0, 1, u"Speaker 1"_qs, u"a"_qs},
                      {QUuid::createUuid(), 1, 2, std::nullopt, u"b"_qs},
                      {QUuid::createUuid(), 2, 3, u"speaker 1"_qs, u"c"_qs}};
        r.followUpEmail = u"keep"_qs;
        r.tasks = {TaskItem::make(u"old"_qs)};
        r.audioFiles = {u"audio.m4a"_qs}; // reloaded while transcribing, it still is
        lib->upsertRecording(r);
        const QUuid id = r.id;
        // Fetches a new copy on each call, so the checks see the library's present state and not
        // the local r, which the updates do not touch.
        auto current = [&] { return *lib->findRecording(id); };

        lib->addBookmark(id, 5);
        // The same position twice is kept twice; bookmarks are not made unique.
        lib->addBookmark(id, 5);
        QCOMPARE(current().bookmarks, (QList<double>{5, 5}));

        lib->markStopped(id, 93.5);
        QCOMPARE(current().duration, 93.5);
        QCOMPARE(current().status, Recording::Status::transcribing);

        lib->setPartProgress(id, 0.5, 0.5, 0.5);
        // The part's share is scaled and added to its start: 0.5 + 0.5 × 0.5 = 0.75.
        QCOMPARE(current().progress, 0.75);
        lib->updateRecording(id, [](Recording& rec) { rec.stage = u"Working"_qs; });

        // Failing takes the message from the exception and clears the progress, but leaves the
        // stage, which tells where the work stopped.
        lib->fail(id, PlainError());
        QCOMPARE(current().status, Recording::Status::failed);
        QCOMPARE(current().errorMessage, u"disk full"_qs);
        QCOMPARE(current().progress, std::nullopt);
        QCOMPARE(current().stage, u"Working"_qs); // kept

        lib->resetForRetry(id);
        QCOMPARE(current().status, Recording::Status::transcribing);
        QCOMPARE(current().errorMessage, std::nullopt);

        lib->setProgress(id, 0.3);
        QCOMPARE(current().progress, 0.3);

        // Names are compared exactly. Only the first segment changes; the one without a speaker
        // stays without and "speaker 1" keeps its name.
        lib->renameSpeaker(id, u"Speaker 1"_qs, u"Ana"_qs);
        QCOMPARE(current().segments[0].speaker, u"Ana"_qs);
        QCOMPARE(current().segments[1].speaker, std::nullopt);
        QCOMPARE(current().segments[2].speaker, u"speaker 1"_qs);

        lib->renameRecording(id, u" Spaced "_qs);
        lib->setTags(id, {u"work"_qs});
        lib->setNoteText(id, u"mine"_qs);
        // The title is stored as given, outer spaces included.
        QCOMPARE(current().title, u" Spaced "_qs);
        QCOMPARE(current().tags, QStringList{u"work"_qs});
        QCOMPARE(current().noteText, u"mine"_qs);

        lib->flush();
        // A fresh load equals the state in memory, so none of the updates was held in memory
        // alone.
        QCOMPARE(fx.open()->findRecording(id), current()); // every update was saved
        QCOMPARE(fx.refreshes, 0);
    }

    // What the recording's file says now.
    static std::optional<Recording> stored(const LibraryFixture& fx, const QUuid& id) {
        // Reads the disk and not the open library, so changes still waiting to be written do not
        // show.
        return recordjson::decodeRecording(
            fx.readFile(u"Recordings/"_qs + uuidText(id) + u"/recording.json"_qs));
    }

    void progressReachesObserversAtOnceAndTheDiskOnceLater() {
        LibraryFixture fx;
        auto lib = fx.open();
        lib->setProgressSaveDelay(std::chrono::milliseconds(50));
        const Recording r = LibraryFixture::recording(u"r"_qs, noon, Recording::Status::transcribing);
        lib->upsertRecording(r);
        // Gets the first write out of the way, so the bytes read next are a settled starting point
        // for the comparison below.
        lib->flush();
        const QByteArray before = fx.readFile(u"Recordings/"_qs + uuidText(r.id) + u"/recording.json"_qs);
        QSignalSpy spy(lib.get(), &Library::recordingsChanged);
        // The values run from 0.5 + 1/200 × 0.5 = 0.5025 up to 0.5 + 200/200 × 0.5 = 1.0, and each
        // call tells observers.
        for (int i = 1; i <= 200; ++i)
            lib->setPartProgress(r.id, 0.5, i / 200.0, 0.5);
        QCOMPARE(spy.size(), 200);
        QCOMPARE(lib->findRecording(r.id)->progress, 1.0);
        QCOMPARE(fx.readFile(u"Recordings/"_qs + uuidText(r.id) + u"/recording.json"_qs),
                 before); // nothing written yet
        // The delayed save hangs on a timer, which fires when the event loop runs. The loop above
        // gave it no chance; this waiting check does.
        QTRY_COMPARE_WITH_TIMEOUT(stored(fx, r.id)->progress, std::optional<double>(1.0), 30000);
        QCOMPARE(stored(fx, r.id)->status, Recording::Status::transcribing);
        QCOMPARE(spy.size(), 200); // writing tells no one
    }

    // A later change is never undone by a write handed over before it, however the progress timer's
    // writes and the changes interleave.
    void laterChangesAreNeverUndone() {
        LibraryFixture fx;
        auto lib = fx.open();
        // With no delay the timer is due at the next pass of the event loop, which lets the test
        // place the progress write just before the failure.
        lib->setProgressSaveDelay(std::chrono::milliseconds(0));
        Recording r = LibraryFixture::recording(u"r"_qs, noon, Recording::Status::transcribing);
        lib->upsertRecording(r);
        for (int round = 0; round < 20; ++round) {
            lib->setProgress(r.id, 0.25);
            QCoreApplication::processEvents(); // the timer hands the progress to the writer
            lib->fail(r.id, PlainError());
            // Odd rounds wait for the disk and check it. Even rounds carry on at once, so writes
            // of several rounds can overlap.
            if (round % 2) {
                lib->flush();
                QCOMPARE(stored(fx, r.id)->status, Recording::Status::failed);
                QCOMPARE(stored(fx, r.id)->progress, std::nullopt);
            }
            // Puts the recording back to transcribing for the next round, so there is an older
            // state that a late write could wrongly restore.
            lib->resetForRetry(r.id);
        }
        lib->fail(r.id, PlainError());
        lib->flush();
        QCOMPARE(stored(fx, r.id)->status, Recording::Status::failed);
        QCOMPARE(fx.open()->findRecording(r.id)->errorMessage, u"disk full"_qs);
    }

    // Each kind of change returns before its file is written: the disk here is held until the test lets
    // it go. `written()` finishes only once the file is there.
    void changesAreWrittenOffTheCallersThread_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("recording") << u"Recordings/%1/recording.json"_qs;
        QTest::newRow("dictation") << u"dictations.json"_qs;
        QTest::newRow("snippets") << u"snippets.json"_qs;
        QTest::newRow("dictionary") << u"dictionary.json"_qs;
    }
    void changesAreWrittenOffTheCallersThread() {
        QFETCH(QString, file);
        LibraryFixture fx;
        auto lib = fx.open();
        QSemaphore diskFree;
        // The semaphore starts at zero, so the write waits here until the test releases it. The
        // limit of ten seconds keeps a failing test from hanging for good.
        lib->setBeforeWrite([&](const QString&) { diskFree.tryAcquire(1, 10000); });
        const Recording r = LibraryFixture::recording(u"r"_qs, noon);
        const QString tag = QTest::currentDataTag();
        if (tag == u"recording")
            lib->upsertRecording(r);
        else if (tag == u"dictation")
            lib->addDictation(LibraryFixture::dictation(u"a"_qs, noon));
        else if (tag == u"snippets")
            lib->setSnippets({{QUuid::createUuid(), u"sig"_qs, u"Best"_qs}});
        else
            lib->setDictionary({{QUuid::createUuid(), QString(), u"Talvo"_qs}});
        // Only the recording row has a %1 for the id; the other paths come out unchanged.
        const QString path = file.arg(uuidText(r.id));
        QVERIFY(!fx.exists(path));
        // Asked while the write is held, so a future that finishes when the change is merely
        // queued would fail here.
        QVERIFY(!lib->written().isFinished());
        diskFree.release();
        QTRY_VERIFY(lib->written().isFinished());
        QVERIFY(fx.exists(path));
        auto again = fx.open();
        // Each row makes one change of one kind, so the four lists together must hold one entry
        // after reloading.
        QCOMPARE(again->recordings().size() + again->dictations().size() + again->snippets().size() +
                     again->dictionary().size(),
                 1);
    }

    void closingWritesEverythingLeft() {
        LibraryFixture fx;
        auto lib = fx.open();
        lib->setBeforeWrite([](const QString&) { QThread::msleep(20); }); // a slow disk
        const Recording r = LibraryFixture::recording(u"r"_qs, noon, Recording::Status::transcribing);
        lib->upsertRecording(r);
        lib->setProgress(r.id, 0.4); // the default delay is far longer than this test
        const Dictation d = LibraryFixture::dictation(u"a"_qs, noon);
        lib->addDictation(d);
        lib->renameRecording(r.id, u"renamed"_qs);
        lib->setProgress(r.id, 0.5);
        // Destroying the library has to write the progress still waiting for its timer as well as
        // the queued changes, however slow the disk.
        lib.reset();
        auto again = fx.open();
        // The later progress and the earlier rename both survive, so the writes put off or merged
        // on the way dropped neither.
        QCOMPARE(again->findRecording(r.id)->progress, 0.5);
        QCOMPARE(again->findRecording(r.id)->title, u"renamed"_qs);
        QCOMPARE(again->dictations(), QList<Dictation>{d});
    }

    // The process is killed (SIGKILL) right after a change returns, or while its list is being written.
    // A deletion is on disk when its call returns; a clip goes only once the list without its dictation
    // is on disk, so a crash never leaves a listed dictation whose clip is gone.
    void crashAroundADeletion_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("killedWhileWriting"); // else killed right after the call returned
        QTest::addColumn<bool>("gone");               // the dictation with the clip, after the restart
        QTest::newRow("delete, killed after the call") << u"delete"_qs << false << true;
        QTest::newRow("clear, killed after the call") << u"clear"_qs << false << true;
        QTest::newRow("delete, killed before the list is written") << u"delete"_qs << true << false;
        QTest::newRow("clear, killed before the list is written") << u"clear"_qs << true << false;
        QTest::newRow("add beyond the limit, killed before the list is written")
            << u"add"_qs << true << false;
        // An addition does not wait for the disk, so the kill comes first: the old list is still
        // in force, and the clip must be there with it.
        QTest::newRow("add beyond the limit, killed after the call") << u"add"_qs << false << false;
    }
    void crashAroundADeletion() {
        QFETCH(QString, change);
        QFETCH(bool, killedWhileWriting);
        QFETCH(bool, gone);
        LibraryFixture fx;
        QList<Dictation> list;
        // Only a full list makes an addition drop its oldest entry. For the deletions two entries
        // are enough.
        const int count = change == u"add" ? int(Library::maxDictations) : 2;
        for (int i = 0; i < count; ++i)
            list << LibraryFixture::dictation(u"w"_qs, noon.addSecs(-i));
        // The clip belongs to the oldest dictation, the one an addition would push out. Its id is
        // also the one passed for deletion.
        list.back().audioFile = u"clip.m4a"_qs;
        fx.writeFile(u"dictations.json"_qs, recordjson::encode(list));
        fx.writeFile(u"Dictations/clip.m4a"_qs, "audio");

        // A process of its own: the change, then the kill.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The order has to match what crashChild reads: folder, change, kill flag, dictation id.
        env.insert(crashChildVariable, QStringList{fx.base(), change, killedWhileWriting ? u"1"_qs : u"0"_qs,
                                                   uuidText(list.back().id)}
                                           .join(u'\n'));
        child.setProcessEnvironment(env);
        // Starts this same program without arguments. The variable alone makes main act as the
        // child and not run the tests.
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        // Proves that the child died by the signal. Had it reached _exit(1), this would be a
        // normal exit and the crash would not have been tested.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        auto lib = fx.open();
        const bool listed = std::any_of(lib->dictations().begin(), lib->dictations().end(),
                                        [&](const Dictation& d) { return d.id == list.back().id; });
        // The entry and its clip must agree after the restart: both there or both gone. A listed
        // dictation without its clip is the state to rule out.
        QCOMPARE(listed, !gone);
        QCOMPARE(fx.exists(u"Dictations/clip.m4a"_qs), !gone);
    }

    void deletedRecordingIsNeverWrittenAgain() {
        LibraryFixture fx;
        auto lib = fx.open();
        lib->setProgressSaveDelay(std::chrono::milliseconds(0));
        QList<QUuid> ids;
        for (int i = 0; i < 20; ++i) {
            const Recording r = LibraryFixture::recording(u"r"_qs, noon, Recording::Status::transcribing);
            lib->upsertRecording(r);
            lib->setProgress(r.id, 0.5);
            // The odd rounds let the timer hand over the progress before the deletion; the even
            // ones delete while it is still waiting. Neither write may bring the folder back.
            if (i % 2)
                QCoreApplication::processEvents(); // half of them with the write under way
            lib->deleteRecording(r.id);
            ids << r.id;
        }
        lib->flush();
        // The folder itself is checked, since a late write could recreate it even without a
        // readable recording inside.
        for (const QUuid& id : ids)
            QVERIFY(!fx.exists(u"Recordings/"_qs + uuidText(id)));
        QVERIFY(fx.open()->recordings().isEmpty());
    }

    // Another program changes an open recording's file. An edit made afterwards lands on top of that
    // version; a write that replaces the whole recording, or one already on its way when the file
    // changed, keeps the other version aside first and tells of it. Nothing either side wrote is lost.
    void otherProgramsChangeToAnOpenRecording_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("merged");
        // An edit changes one field, so it can be applied to the version found on disk. The first
        // two rows differ in who wrote the last version the library knows: the test setup or the
        // library itself.
        QTest::newRow("edit, file as loaded") << u"loaded"_qs << true;
        QTest::newRow("edit, file as the library wrote it") << u"written"_qs << true;
        QTest::newRow("edit, file changed while the write is on its way") << u"in flight"_qs << false;
        // A full replacement has no single field to carry over, so it cannot be merged and the
        // other version is kept aside.
        QTest::newRow("whole recording saved") << u"upsert"_qs << false;
        QTest::newRow("edit, not a recording any more") << u"garbage"_qs << false;
    }
    void otherProgramsChangeToAnOpenRecording() {
        QFETCH(QString, when);
        QFETCH(bool, merged);
        QList<std::pair<QString, AsideReason>> heard;
        setDamagedFileListener([&heard](const QString&, const QString& keptAs, AsideReason why) {
            heard.append({keptAs, why});
        });
        const auto stopListening = qScopeGuard([] { setDamagedFileListener({}); });
        LibraryFixture fx;
        Recording r = LibraryFixture::recording(u"Call"_qs, noon);
        r.noteText = u"first"_qs;
        const QString file = u"Recordings/"_qs + uuidText(r.id) + u"/recording.json"_qs;
        Recording theirs = r;
        theirs.noteText = u"written by another program"_qs;
        const QByteArray theirBytes =
            when == u"garbage" ? QByteArray("{\"not\": \"a recording\"}") : recordjson::encode(theirs);
        // In the "written" row the library has to create the file itself, so nothing is stored
        // beforehand.
        if (when != u"written")
            fx.storeRecording(r);
        auto lib = fx.open();
        heard.clear(); // reports of earlier tests
        if (when == u"written") {
            lib->upsertRecording(r);
            // A second save of the same recording, so the version the library must recognise as
            // its own is its latest and not its first.
            lib->setNoteText(r.id, u"first"_qs);
            lib->flush();
        }
        if (when == u"in flight") {
            // Changes the file between the edit and its write, once. Later writes also pass this
            // hook and must not meet the foreign bytes again. A once_flag cannot be copied, so it
            // is shared by pointer and the lambda can be.
            lib->setBeforeWrite([&, once = std::make_shared<std::once_flag>()](const QString&) {
                std::call_once(*once, [&] { fx.writeFile(file, theirBytes); });
            });
        } else {
            QTest::qWait(20); // a file system's clock may be coarse
            fx.writeFile(file, theirBytes);
        }
        if (when == u"upsert") {
            Recording whole = r;
            whole.title = u"Mine"_qs;
            lib->upsertRecording(whole);
        } else {
            lib->renameRecording(r.id, u"Mine"_qs);
        }
        lib->flush();

        const std::optional<Recording> onDisk = stored(fx, r.id);
        QVERIFY(onDisk);
        QCOMPARE(onDisk->title, u"Mine"_qs);
        // The library must take over the merged version too. If memory kept the old note, the next
        // save would remove the other program's text.
        QCOMPARE(lib->findRecording(r.id), onDisk);
        const QStringList aside = QDir(fx.path(u"Recordings/"_qs + uuidText(r.id)))
                                      .entryList({u"recording.json.*"_qs}, QDir::Files);
        if (merged) {
            // The title comes from the edit and the note from the other program, so both changes
            // are in one file and nothing had to be kept aside.
            QCOMPARE(onDisk->noteText, theirs.noteText);
            QCOMPARE(aside, QStringList());
            QVERIFY(heard.isEmpty());
        } else {
            QCOMPARE(onDisk->noteText, u"first"_qs);
            QCOMPARE(aside, QStringList{u"recording.json.changed-20240515T120000Z"_qs});
            // The version kept aside is the other program's, byte for byte, even when it is not a
            // recording.
            QCOMPARE(fx.readFile(file + u".changed-20240515T120000Z"_qs), theirBytes);
            QCOMPARE(heard.size(), 1);
            QCOMPARE(heard[0].first, fx.path(file + u".changed-20240515T120000Z"_qs));
            QCOMPARE(heard[0].second, AsideReason::changedElsewhere);
        }

        // The library's own writes, however quick, are never taken for another program's.
        for (int i = 0; i < 50; ++i) {
            lib->setNoteText(r.id, u"note "_qs + QString::number(i));
            // Running the event loop on every third change varies the timing, so some notes are
            // saved one by one and others may pile up.
            if (i % 3 == 0)
                QCoreApplication::processEvents();
        }
        lib->flush();
        QCOMPARE(stored(fx, r.id)->noteText, u"note 49"_qs);
        // Still the count from before the loop: fifty quick changes of the library's own caused no
        // new report.
        QCOMPARE(heard.size(), merged ? 0 : 1);
    }

    void updateOfUnknownIdChangesNothing() {
        LibraryFixture fx;
        auto lib = fx.open();
        QSignalSpy spy(lib.get(), &Library::recordingsChanged);
        const QUuid id = QUuid::createUuid();
        // A named update looks for its recording first. Without a match it must not tell anyone,
        // nor create a folder for the id.
        lib->renameRecording(id, u"x"_qs);
        lib->addBookmark(id, 1);
        QCOMPARE(spy.size(), 0);
        QVERIFY(!fx.exists(u"Recordings/"_qs + uuidText(id)));
    }

    void deleteRecordingMovesItsFolderToTrash() {
        LibraryFixture fx;
        auto lib = fx.open();
        const Recording r = LibraryFixture::recording(u"r"_qs, noon);
        lib->upsertRecording(r);
        QSignalSpy spy(lib.get(), &Library::recordingsChanged);
        lib->deleteRecording(r.id);
        QVERIFY(lib->recordings().isEmpty());
        // The whole folder is handed over, by its full path, and already when the call returns: no
        // flush comes before this check.
        QCOMPARE(fx.trashed, QStringList{fx.path(u"Recordings/"_qs + uuidText(r.id))});
        lib->deleteRecording(r.id); // folder already gone: still told, no error
        QCOMPARE(spy.size(), 2);
        // The trash step is tried again for a folder that is gone, and its result does not stop
        // the call or the notice.
        QCOMPARE(fx.trashed.size(), 2);
        QVERIFY(fx.open()->recordings().isEmpty());
    }
};

// Written out in place of the usual Qt Test macro because the child check has to come before any
// test runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // crashChild does not return, so a process with the variable set never reaches the tests and
    // cannot start children of its own.
    if (const QByteArray child = qgetenv(crashChildVariable); !child.isEmpty())
        crashChild(QString::fromUtf8(child).split(u'\n'));
    TestLibrary test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_library.moc"
