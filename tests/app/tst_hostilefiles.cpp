// The three programs over a library, settings and widget files of which every one is something a file
// should not be: a named pipe, a link to /dev/zero, a folder or a sparse file larger than any real one.
// Each starts in its usual time and shows the rest; the program stays responsive when the settings file
// turns into one while it runs, and ends at SIGTERM.

#include "app/RunningTalvo.h"
#include "model/AtomicFile.h"
#include "model/RecordJson.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace talvo;

namespace {

const QString bin = QStringLiteral(TALVO_BINARY_DIR "/bin/");

// Puts a thing of the named kind at `path`, in place of whatever was there.
bool makeHostile(const QString& kind, const QString& path) {
    QFile::remove(path);
    QDir().mkpath(path.section(u'/', 0, -2));
    if (kind == u"named pipe")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == u"link to /dev/zero")
        return QFile::link(u"/dev/zero"_qs, path);
    if (kind == u"folder")
        return QDir().mkpath(path);
    QFile sparse(path);
    return sparse.open(QIODevice::WriteOnly) && sparse.resize(fileLimit::library + 1);
}

/// Feeds `input` to a program and waits at most `ms` for it to end; its output, or none when it did not.
std::optional<QByteArray> runWithInput(const QString& program, const QProcessEnvironment& env,
                                       const QByteArray& input, int ms) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {});
    if (!p.waitForStarted())
        return std::nullopt;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

/// The names of the windows on the screen, as the X server lists them.
QString windowNames() {
    QProcess tree;
    tree.start(u"xwininfo"_qs, {u"-root"_qs, u"-tree"_qs});
    tree.waitForFinished(5000);
    return QString::fromUtf8(tree.readAllStandardOutput());
}

} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT

private slots:
    void programsStartAndShowTheRest_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"named pipe", "link to /dev/zero", "folder", "sparse file over the bound"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void programsStartAndShowTheRest() {
        QFETCH(QString, kind);
        RunningTalvo t;
        const QString library = t.home.filePath(u"data/Talvo"_qs);
        const QString stats =
            t.home.filePath(u"data/"_qs) + QString::fromLatin1(build::appGroup) + u"/widget-stats.json"_qs;
        Recording good;
        good.id = QUuid::createUuid();
        good.kind = RecordingKind::meeting;
        good.title = u"Budget review"_qs;
        good.date = QDateTime::currentDateTimeUtc().addDays(-1);
        good.status = Recording::Status::ready;
        good.segments = {{QUuid::createUuid(), 0, 2, std::nullopt, u"We keep the budget."_qs}};
        QVERIFY(QDir().mkpath(library + u"/Recordings/"_qs + uuidText(good.id)));
        QVERIFY(writeFileAtomically(library + u"/Recordings/"_qs + uuidText(good.id) + u"/recording.json"_qs,
                                    recordjson::encode(good)));
        QVERIFY(writeFileAtomically(
            library + u"/mcp.json"_qs,
            R"({"enabled":true,"meetings":true,"notes":true,"files":true,"dictations":true})"));
        const QString badRecording =
            library + u"/Recordings/"_qs + uuidText(QUuid::createUuid()) + u"/recording.json"_qs;
        for (const QString& path : {library + u"/dictations.json"_qs, library + u"/snippets.json"_qs,
                                    badRecording, library + u"/mcp-log.jsonl"_qs, stats})
            QVERIFY2(makeHostile(kind, path), qPrintable(path));
        const QString placements = t.home.filePath(u"config/Talvo/widgets.json"_qs);
        QVERIFY(writeFileAtomically(placements, R"({"widgets":[{"kind":"OrvikToday","x":40,"y":40}]})"));

        // talvo-mcp lists the good recording, and answers at once with the switches unreadable too.
        const QByteArray list =
            "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"list_recent\"}}\n";
        const std::optional<QByteArray> listed =
            runWithInput(bin + u"talvo-mcp"_qs, t.env, list, test::scaledMs(10000));
        QVERIFY(listed);
        QVERIFY2(listed->contains("Budget review"), listed->constData());
        QVERIFY(makeHostile(kind, library + u"/mcp.json"_qs));
        const std::optional<QByteArray> refused =
            runWithInput(bin + u"talvo-mcp"_qs, t.env, list, test::scaledMs(10000));
        QVERIFY(refused);
        QVERIFY2(refused->contains("\"id\":1") && !refused->contains("Budget review"), refused->constData());

        // talvo-widgets shows the placed widget (with no numbers) on the test desktop, and ends when asked.
        QProcessEnvironment desktop = t.env;
        desktop.remove(u"QT_QPA_PLATFORM"_qs);
        {
            QProcess widgets;
            widgets.setProcessEnvironment(desktop);
            widgets.start(bin + u"talvo-widgets"_qs, {});
            QVERIFY(widgets.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(windowNames().contains(u"\"Words Today\""_qs), test::scaledMs(20000));
            widgets.terminate();
            QVERIFY(widgets.waitForFinished(test::scaledMs(5000)));
        }
        // And with the placements unreadable too, its chooser.
        {
            QVERIFY(makeHostile(kind, placements));
            QProcess widgets;
            widgets.setProcessEnvironment(desktop);
            widgets.start(bin + u"talvo-widgets"_qs, {});
            QVERIFY(widgets.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(windowNames().contains(u"Add Widget"_qs), test::scaledMs(20000));
            widgets.terminate();
            QVERIFY(widgets.waitForFinished(test::scaledMs(5000)));
        }

        // The program starts and shows the good recording.
        QVERIFY(t.start());
        QVERIFY2(t.call(u"GetLastTranscript"_qs, {u"false"_qs}).contains(u"Budget review"_qs),
                 qPrintable(t.call(u"GetLastTranscript"_qs, {u"false"_qs})));
        QCOMPARE(t.call(u"GetLastDictation"_qs, {}),
                 u"error APP.Error.NothingYet: There's nothing in Talvo yet."_qs);
        // The settings file turns into the same while it runs; the next setting change neither waits nor
        // fails, and the program still answers.
        const QString settings = t.home.filePath(u"config/Talvo/Talvo.json"_qs);
        QVERIFY(makeHostile(kind, settings));
        QCOMPARE(t.call(u"ApplyFocus"_qs, {u"false"_qs, u"false"_qs, u"true"_qs}), u"ok ()"_qs);
        QVERIFY(t.call(u"GetLastTranscript"_qs, {u"false"_qs}).contains(u"Budget review"_qs));
        QVERIFY(t.terminate(test::scaledMs(15000)));

        // The lists went aside with what they were; the recording's file was left where it is; the
        // settings in use were written in a plain file in the settings' place.
        QCOMPARE(QDir(library)
                     .entryList({u"dictations.json.damaged-*"_qs}, QDir::AllEntries | QDir::System)
                     .size(),
                 1);
        QVERIFY(QFileInfo(badRecording).exists() || QFileInfo(badRecording).isSymLink());
        QVERIFY(QFileInfo(settings).isFile() && !QFileInfo(settings).isSymLink());
        QCOMPARE(QDir(t.home.filePath(u"config/Talvo"_qs))
                     .entryList({u"Talvo.json.damaged-*"_qs}, QDir::AllEntries | QDir::System)
                     .size(),
                 1);
        QCOMPARE(UserDefaults(settings).storedValue(u"playSounds"_qs), QVariant(false));
    }
};

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
