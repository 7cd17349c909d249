/*
 * Checks that readRegularFile and openRegularFile answer promptly whatever lies at a path. For
 * each row, make puts one kind of thing into a fresh temporary folder, and both functions are then
 * tried on it under a single timer. The read must end as read, missing or unreadable, with bytes
 * and error text to match. A separate test lets a file outgrow the bound between two reads.
 */
#include "model/RegularFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace talvo;

namespace {

// The largest size, in bytes, that may still be read: a file of exactly 1000 is accepted.
constexpr qint64 bound = 1000;

// Puts a thing of the named kind at `path`; what a regular file there holds is "data".
void make(const QString& kind, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // A negative size stands for the four bytes of "data"; any other size gives a file of that
    // many zero bytes.
    const auto regular = [](const QString& at, qint64 size) {
        QFile f(at);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (size < 0)
            f.write("data");
        else
            QVERIFY(f.resize(size)); // sparse: costs nothing on disk
    };
    // A name that matches no branch creates nothing, so a misspelt row would be tested as a
    // missing file.
    if (kind == u"regular")
        regular(path, -1);
    else if (kind == u"empty")
        regular(path, 0);
    else if (kind == u"at the bound")
        regular(path, bound);
    else if (kind == u"sparse over the bound")
        regular(path, qint64(4) << 30);
    else if (kind == u"link to a regular file") {
        regular(path + u".target"_qs, -1);
        QVERIFY(QFile::link(path + u".target"_qs, path));
    } else if (kind == u"dangling link")
        QVERIFY(QFile::link(path + u".nowhere"_qs, path));
    else if (kind == u"named pipe")
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    else if (kind == u"folder")
        QCOMPARE(::mkdir(name.constData(), 0700), 0);
    else if (kind == u"link to /dev/zero")
        QVERIFY(QFile::link(u"/dev/zero"_qs, path));
    else if (kind == u"link to a pipe") {
        // Nothing ever opens this pipe for writing, so a plain blocking open for reading would
        // wait forever.
        QCOMPARE(::mkfifo(QFile::encodeName(path + u".fifo"_qs).constData(), 0600), 0);
        QVERIFY(QFile::link(path + u".fifo"_qs, path));
    }
}

} // namespace

class TestRegularFile : public QObject {
    Q_OBJECT

private slots:
    void kinds_data() {
        QTest::addColumn<QString>("kind"); // empty: nothing there
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qsizetype>("size");
        // The outcomes travel as int, which Qt Test can hold in a column without registering the
        // enum.
        const int read = int(FileRead::Outcome::read);
        const int missing = int(FileRead::Outcome::missing);
        const int unreadable = int(FileRead::Outcome::unreadable);
        QTest::newRow("nothing there") << QString() << missing << qsizetype(0);
        // A link is judged by what it leads to, so one that leads nowhere counts as missing, not
        // as unreadable.
        QTest::newRow("dangling link") << u"dangling link"_qs << missing << qsizetype(0);
        QTest::newRow("regular file") << u"regular"_qs << read << qsizetype(4);
        QTest::newRow("empty file") << u"empty"_qs << read << qsizetype(0);
        QTest::newRow("exactly the bound") << u"at the bound"_qs << read << qsizetype(bound);
        QTest::newRow("link to a regular file") << u"link to a regular file"_qs << read << qsizetype(4);
        QTest::newRow("sparse file over the bound")
            << u"sparse over the bound"_qs << unreadable << qsizetype(0);
        QTest::newRow("named pipe") << u"named pipe"_qs << unreadable << qsizetype(0);
        QTest::newRow("link to a pipe") << u"link to a pipe"_qs << unreadable << qsizetype(0);
        QTest::newRow("folder") << u"folder"_qs << unreadable << qsizetype(0);
        QTest::newRow("link to /dev/zero") << u"link to /dev/zero"_qs << unreadable << qsizetype(0);
    }
    // Whatever is there, the answer comes at once (a pipe without a writer, a device that never ends) and
    // only a regular file within the bound is read.
    void kinds() {
        QFETCH(QString, kind);
        QFETCH(int, outcome);
        QFETCH(qsizetype, size);
        // Each row gets a new folder, which is removed with its contents when the test returns.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"file.json"_qs);
        if (!kind.isEmpty())
            make(kind, path);

        QElapsedTimer timer;
        timer.start();
        const FileRead got = readRegularFile(path, bound);
        QCOMPARE(int(got.outcome), outcome);
        QCOMPARE(got.bytes.size(), size);
        if (kind == u"regular" || kind == u"link to a regular file")
            QCOMPARE(got.bytes, QByteArray("data"));
        // Error text is present exactly when the read failed, and a missing file counts as a
        // failure here.
        QCOMPARE(got.error.isEmpty(), outcome == int(FileRead::Outcome::read));

        QFile file;
        QString error;
        // Opening takes no size bound, so the sparse file opens although reading it whole is
        // refused.
        QCOMPARE(openRegularFile(path, file, &error),
                 outcome == int(FileRead::Outcome::read) || kind == u"sparse over the bound");
        if (file.isOpen())
            QCOMPARE(file.read(4).size(), qMin<qsizetype>(4, file.size()));
        else
            QVERIFY(!error.isEmpty());
        // Both calls together must stay under one second.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }

    // A file that grows past the bound while it is read counts as too large, not as its first bytes.
    void fileGrowingPastTheBoundIsUnreadable() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"growing.json"_qs);
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.write(QByteArray(bound / 2, 'x'));
        // Pushes QFile's buffer out to the file, since the reader opens it separately and would
        // not see buffered bytes.
        writer.flush();
        QVERIFY(readRegularFile(path, bound).ok());
        // The file now holds 500 + 1000 bytes, which is past the bound of 1000.
        writer.write(QByteArray(bound, 'x'));
        writer.flush();
        const FileRead got = readRegularFile(path, bound);
        QCOMPARE(got.outcome, FileRead::Outcome::unreadable);
        // A refused read hands over nothing, so a caller cannot take a cut-off file for a whole
        // one.
        QVERIFY(got.bytes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
