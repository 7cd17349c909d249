// The intents' arguments as the bus hands them over: audio without a path (a descriptor, here a regular
// file or a pipe, and the name the caller gives it), a file path or URL, and a link. The data reaches the
// transcriber byte for byte, under a bare file name inside a private folder that is gone afterwards; a
// path and a link pass through as they were given.

#include "app/Intents.h"
#include "fakes/FakeRecorder.h"
#include "fuzz/FuzzSupport.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

using namespace talvo;

namespace {

struct Rig {
    UserDefaults defaults{fuzz::scratchFolder() + QStringLiteral("/Talvo.json")};
    Prefs prefs{defaults, QStringLiteral("en_US")};
    FakeRecorder recorder;
    QString transcribedPath;
    QByteArray transcribedBytes;
    Intents intents{Intents::Services{
        .library = nullptr,
        .recorder = &recorder,
        .appState = nullptr,
        .prefs = &prefs,
        .toggleHandsFree = {},
        .transcribe = [this](QString path, QString,
                             SpeechEngineChoice) -> QCoro::Task<QList<TranscriptSegment>> {
            transcribedPath = path;
            transcribedBytes = fuzz::readFile(path);
            co_return QList<TranscriptSegment>{};
        },
        .copyLimits = CopyLimits{.maxSize = 1 << 20, .keepFree = 0},
    }};
};

enum class Outcome { copied, refused, failed };

// What became of the handed-over data. QCoro::waitFor never returns from a task that throws, so the
// errors are caught here, inside a coroutine.
QCoro::Task<Outcome> outcome(QCoro::Task<QString> task) {
    try {
        co_await std::move(task);
        co_return Outcome::copied;
    } catch (const CopyError&) {
        co_return Outcome::refused;
    } catch (...) {
        co_return Outcome::failed;
    }
}

Rig& rig() {
    static Rig* r = new Rig; // lives as long as the process, like the program's own
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rig& r = rig();
    fuzz::Input input(data, size);
    const uint8_t how = input.byte();
    const QString name = QString::fromUtf8(input.piece());
    const QString link = QString::fromUtf8(input.piece());
    const QByteArray audio = input.rest();

    r.recorder.importedLinks.clear();
    FUZZ_EXPECT(r.intents.transcribeLink(link) == Intents::linkStarted, "a link was refused");
    FUZZ_EXPECT(r.recorder.importedLinks == QStringList{link}, "the link changed on its way");

    const QString bare = Intents::bareFileName(name);
    FUZZ_EXPECT(!bare.isEmpty() && !bare.contains(u'/') && !bare.contains(QChar(0)) && bare != u"." &&
                    bare != u"..",
                name.toStdString());

    // The data, from a regular file or through a pipe.
    int fd = -1;
    if (how & 1) {
        const QString source = fuzz::scratchFolder() + QStringLiteral("/handed-over");
        fuzz::writeFile(source, audio);
        fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    } else {
        int ends[2];
        FUZZ_EXPECT(::pipe2(ends, O_CLOEXEC) == 0, "a pipe");
        // Inputs are far smaller than a pipe's buffer: all of it goes in before the copy starts.
        FUZZ_EXPECT(audio.size() < 65536 && ::write(ends[1], audio.constData(), audio.size()) == audio.size(),
                    "the pipe filled");
        ::close(ends[1]);
        fd = ends[0];
    }
    FUZZ_EXPECT(fd >= 0, "the handed-over data opened");
    r.transcribedPath.clear();
    r.transcribedBytes.clear();
    QCoro::Task<QString> transcription = r.intents.transcribeData(fd, name, how & 2);
    const Outcome copied = QCoro::waitFor(outcome(std::move(transcription)));
    ::close(fd);
    FUZZ_EXPECT(copied != Outcome::failed, "the handed-over data failed with an error of another kind");
    if (copied == Outcome::copied) {
        const QFileInfo where(r.transcribedPath);
        FUZZ_EXPECT(where.fileName() == bare, r.transcribedPath.toStdString());
        FUZZ_EXPECT(where.absolutePath().startsWith(QDir::tempPath() + QStringLiteral("/talvo-intent-")),
                    r.transcribedPath.toStdString());
        FUZZ_EXPECT(r.transcribedBytes == audio, "the copy differs from what was handed over");
        FUZZ_EXPECT(!where.absoluteDir().exists(), "the private folder was left behind");
    }

    // A path or file URL goes to the transcriber as the file's path.
    r.transcribedPath.clear();
    QCoro::waitFor(r.intents.transcribeFile(name, false));
    const QUrl url(name);
    FUZZ_EXPECT(r.transcribedPath == (url.isLocalFile() ? url.toLocalFile() : name), name.toStdString());
    return 0;
}
