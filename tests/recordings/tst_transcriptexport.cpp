// Transcript documents in the four formats, compared byte for byte with the files in
// tests/fixtures/export, their timestamps and names, and saving them through the dialog.

#include "fakes/FakeAlerts.h"
#include "fakes/FakeFileChooser.h"
#include "recordings/TranscriptExport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <csignal>
#include <cmath>
#include <limits>
#include <sys/resource.h>

using namespace talvo;

namespace {

// Opened without text mode, so line endings reach the comparison exactly as stored. A fixture that
// can't be opened ends the whole run through qFatal instead of failing one row. The path is joined
// by literal concatenation, so TALVO_SOURCE_DIR has to be a string literal.
QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(TALVO_SOURCE_DIR "/tests/fixtures/export/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Each call makes a fresh random id. The fixtures are fixed bytes, so an exported document can
// match them only if no id shows up in it.
TranscriptSegment segment(double start, double end, std::optional<QString> speaker, const QString& text) {
    return TranscriptSegment{QUuid::createUuid(), start, end, std::move(speaker), text};
}

// 15:07 UTC reads as 3:07 PM in the expected Markdown only because initTestCase pins the locale
// and the time zone.
const QDateTime fixtureDate(QDate(2026, 3, 4), QTime(15, 7), QTimeZone::utc());

Recording emptyRecording() {
    Recording r;
    r.id = QUuid::createUuid();
    r.date = fixtureDate;
    return r;
}

// Speaker and none, a done and an open task, an hour-long start, a short cue, a start that rounds up,
// markup in the text and a blank line inside one.
Recording smallRecording() {
    Recording r = emptyRecording();
    r.title = QStringLiteral("Weekly sync");
    // 1 h 2 min 5.9 s: past the hour, with a fraction for the clock label to deal with.
    r.duration = 3725.9;
    r.summary = QStringLiteral("We agreed on the launch plan.");
    r.noteText = QString();
    r.highlights = {QStringLiteral("Launch moves to May"), QStringLiteral("Budget approved")};
    r.tasks = {TaskItem{QUuid::createUuid(), QStringLiteral("Send the deck"), true},
               TaskItem{QUuid::createUuid(), QStringLiteral("Book the room"), false}};
    // The second segment lies inside the first (1.0 to 1.2 within 0.0005 to 2.0), so the cues
    // overlap. The arrow in the third is also what separates the times of a subtitle cue, and the
    // blank line in the fourth would normally end a cue.
    r.segments = {segment(0.0005, 2.0, QStringLiteral("You"), QStringLiteral("Hello everyone.")),
                  segment(1.0, 1.2, std::nullopt, QStringLiteral("Short one.")),
                  segment(3725.4, 3727.0, QStringLiteral("Speaker 1"),
                          QStringLiteral("Use <b>bold</b> & see --> here")),
                  segment(3728.0, 3730.0, QStringLiteral("Ana <host>"), QStringLiteral("First line\n\nSecond line"))};
    return r;
}

} // namespace

// A slot whose name ends in _data fills the table for the slot it is named after, which then runs
// once per row. The tests share only the ICU defaults set in initTestCase; the export tests build
// their own fakes and folders, so they can run in any order.
class TestTranscriptExport : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots. Without it the date line would follow the
    // settings of the machine running the tests.
    void initTestCase() {
        // The date line as a US English user in UTC sees it.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        QVERIFY(U_SUCCESS(status));
        // adoptDefault takes ownership of the zone, so it is not deleted here.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    }

    void formats() {
        QCOMPARE(allTranscriptFormats(), (QList<TranscriptFormat>{TranscriptFormat::txt, TranscriptFormat::md,
                                                                  TranscriptFormat::srt, TranscriptFormat::vtt}));
        QStringList raw, labels;
        for (const TranscriptFormat format : allTranscriptFormats()) {
            raw << rawValue(format);
            labels << menuLabel(format);
            QCOMPARE(transcriptFormatFromRaw(rawValue(format)), format);
        }
        QCOMPARE(raw, (QStringList{"txt", "md", "srt", "vtt"}));
        QCOMPARE(labels,
                 (QStringList{"Plain Text (.txt)", "Markdown (.md)", "Subtitles (.srt)", "WebVTT (.vtt)"}));
        // Only the exact raw value is accepted: case, a leading dot, a trailing space and the long
        // name each make it a different string.
        for (const char* other : {"TXT", ".md", "", "markdown", "vtt "})
            QVERIFY2(!transcriptFormatFromRaw(QString::fromLatin1(other)), other);
    }

    void documents_data() {
        QTest::addColumn<Recording>("recording");
        QTest::addColumn<TranscriptFormat>("format");
        // Holds the name of the fixture file, such as small.srt, not its contents; documents()
        // reads the file.
        QTest::addColumn<QString>("expected");
        for (const TranscriptFormat format : allTranscriptFormats()) {
            const QString ext = rawValue(format);
            QTest::addRow("small %s", qPrintable(ext)) << smallRecording() << format << "small." + ext;
            QTest::addRow("empty %s", qPrintable(ext)) << emptyRecording() << format << "empty." + ext;
        }
    }
    void documents() {
        QFETCH(Recording, recording);
        QFETCH(TranscriptFormat, format);
        QFETCH(QString, expected);
        QCOMPARE(render(recording, format).toUtf8(), fixture(expected));
    }

    void timestamps_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("subRip");
        QTest::addColumn<QString>("webVtt");
        QTest::newRow("zero") << 0.0 << "00:00:00,000" << "00:00:00.000";
        QTest::newRow("half a millisecond rounds up") << 0.0005 << "00:00:00,001" << "00:00:00.001";
        QTest::newRow("less rounds down") << 0.0004 << "00:00:00,000" << "00:00:00.000";
        // Rounding has to happen on the whole time before it is split: 59.9996 s is 59999.6 ms,
        // rounded to 60000, which gives one minute. Rounding the milliseconds alone would leave 59
        // seconds and 1000 ms.
        QTest::newRow("carry into the second") << 59.9996 << "00:01:00,000" << "00:01:00.000";
        QTest::newRow("past an hour") << 3725.4 << "01:02:05,400" << "01:02:05.400";
        QTest::newRow("hours take more digits") << 360000.25 << "100:00:00,250" << "100:00:00.250";
        // Times that can't be shown (below zero, not a number, infinite) become zero rather than
        // garbage digits.
        QTest::newRow("negative") << -3.0 << "00:00:00,000" << "00:00:00.000";
        QTest::newRow("not a number") << std::nan("") << "00:00:00,000" << "00:00:00.000";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "00:00:00,000"
                                  << "00:00:00.000";
    }
    void timestamps() {
        QFETCH(double, seconds);
        QFETCH(QString, subRip);
        QFETCH(QString, webVtt);
        // The two subtitle formats differ here only in the mark before the milliseconds.
        QCOMPARE(subtitleTimestamp(seconds, u','), subRip);
        QCOMPARE(subtitleTimestamp(seconds, u'.'), webVtt);
    }

    // Sections appear only with content; the date line carries the duration's clock label.
    void markdownSections_data() {
        QTest::addColumn<Recording>("recording");
        QTest::addColumn<QString>("expected");
        // The escape before PM is a narrow no-break space, which ICU puts into US English times;
        // an ordinary space would not match. 59.9 s appears as 0:59, so the label drops the
        // fraction instead of rounding up to 1:00.
        const QString head = QStringLiteral("# Talk\n\n_March 4, 2026 at 3:07\u202fPM \u00b7 0:59_\n\n");
        // The transcript heading stays even when there are no segments.
        const QString tail = QStringLiteral("## Transcript\n\n\n");
        Recording r = emptyRecording();
        r.title = QStringLiteral("Talk");
        r.duration = 59.9;
        QTest::newRow("nothing") << r << head + tail;
        // The rows build on one recording, and each row stores a copy of it as it is at that
        // point. The texts set to empty here carry over, so the last row still has an empty
        // summary and expects no heading for it.
        r.summary = QString();
        r.noteText = QString();
        r.followUpEmail = QString();
        QTest::newRow("empty texts") << r << head + tail;
        r.noteText = QStringLiteral("Remember milk.");
        r.followUpEmail = QStringLiteral("Hi all,\nthanks.");
        QTest::newRow("note and e-mail") << r
                                         << head + "## Note\n\nRemember milk.\n\n" +
                                                "## Follow-up email\n\nHi all,\nthanks.\n\n" + tail;
    }
    void markdownSections() {
        QFETCH(Recording, recording);
        QFETCH(QString, expected);
        QCOMPARE(render(recording, TranscriptFormat::md), expected);
    }

    void proposedNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<TranscriptFormat>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slash and colon") << "a/b:c" << TranscriptFormat::srt << "a-b-c.srt";
        // Ten characters give ten dashes: each is replaced on its own, and runs are not merged.
        QTest::newRow("every reserved character")
            << "/:\\?%*|\"<>" << TranscriptFormat::md << "----------.md";
        QTest::newRow("plain title") << "Team sync 3" << TranscriptFormat::vtt << "Team sync 3.vtt";
        QTest::newRow("other characters stay") << "Café — Q&A #2" << TranscriptFormat::txt
                                               << "Café — Q&A #2.txt";
        // No default name is filled in, so only the extension remains.
        QTest::newRow("empty title") << "" << TranscriptFormat::txt << ".txt";
        // The literal suffix passes the length along, so the text goes on past the NUL; a plain C
        // string would stop at "Plan". The tab at the end becomes a dash too.
        QTest::newRow("NUL and line breaks")
            << QString(u"Plan\0Review\nQ3\t"_qs) << TranscriptFormat::srt << "Plan-Review-Q3-.srt";
        // The limit counts UTF-8 bytes, not characters, and includes the extension: 126 letters of
        // 2 bytes are 252, plus 3 for ".md" makes 255. One more letter would give 257.
        QTest::newRow("huge title, cut to 255 bytes")
            << QString(1 << 20, u'é') << TranscriptFormat::md << QString(126, u'é') + u".md"_qs;
    }
    void proposedNames() {
        QFETCH(QString, title);
        QFETCH(TranscriptFormat, format);
        QFETCH(QString, expected);
        QCOMPARE(proposedFileName(title, format), expected);
    }

    // No saveLocation is set on the fake, which stands for a cancelled dialog. The name is still
    // proposed, with the slash replaced, and cancelling is not reported as an error.
    void cancelledDialogWritesNothing() {
        FakeFileChooser chooser;
        FakeAlerts alerts;
        Recording r = smallRecording();
        r.title = QStringLiteral("a/b");
        TranscriptExport(chooser, alerts).exportRecording(r, TranscriptFormat::vtt);
        QCOMPARE(chooser.saveRequests.size(), 1u);
        QCOMPARE(chooser.saveRequests[0].suggestedName, QStringLiteral("a-b.vtt"));
        QVERIFY(chooser.saveRequests[0].nameFilters.isEmpty());
        QVERIFY(alerts.shown.empty());
    }

    void exportReplacesTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("sync.md");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Any of these bytes left behind the new document would make the comparison below fail.
        old.write(QByteArray(5000, 'x'));
        old.close();
        FakeFileChooser chooser;
        chooser.saveLocation = QUrl::fromLocalFile(path);
        FakeAlerts alerts;
        TranscriptExport(chooser, alerts).exportRecording(smallRecording(), TranscriptFormat::md);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), fixture("small.md"));
        QVERIFY(alerts.shown.empty());
        // The target is the only file in the folder, so no temporary file remains after a
        // successful save.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"sync.md"});
    }

    // A write that fails part-way (here: the file size limit) shows the reason and keeps the old file.
    void failedWriteAlertsAndKeepsTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("sync.srt");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        FakeFileChooser chooser;
        chooser.saveLocation = QUrl::fromLocalFile(path);
        FakeAlerts alerts;

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past the size limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write returns an error that the export can report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged
        // process may raise the soft one again afterwards.
        small.rlim_cur = 16;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        TranscriptExport(chooser, alerts).exportRecording(smallRecording(), TranscriptFormat::srt);
        // The limit is restored before the results are checked, because a failing check returns
        // from the function at once and would leave later tests with 16 bytes per file. The signal
        // handler comes back after it, so the default action can't strike while the low limit
        // holds.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, previous);

        QCOMPARE(alerts.shown.size(), 1u);
        QCOMPARE(alerts.shown[0].message, QStringLiteral("The file \u201csync.srt\u201d couldn\u2019t be saved."));
        // The system's wording for this error is "File too large"; only one word is matched, in
        // any case.
        QVERIFY2(alerts.shown[0].informativeText.contains("large", Qt::CaseInsensitive),
                 qPrintable(alerts.shown[0].informativeText));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The old content survives only if the new document isn't written straight over it.
        QCOMPARE(kept.readAll(), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"sync.srt"});
    }

    void missingFolderAlerts() {
        QTemporaryDir dir;
        FakeFileChooser chooser;
        chooser.saveLocation = QUrl::fromLocalFile(dir.filePath("gone/sync.txt"));
        FakeAlerts alerts;
        TranscriptExport(chooser, alerts).exportRecording(smallRecording(), TranscriptFormat::txt);
        QCOMPARE(alerts.shown.size(), 1u);
        QVERIFY(!alerts.shown[0].informativeText.isEmpty());
        // A missing folder is reported and not created on the user's behalf.
        QVERIFY(!QFile::exists(dir.filePath("gone")));
    }
};

// Runs without a GUI application, so no display is needed; the dialog and the alerts are fakes.
QTEST_GUILESS_MAIN(TestTranscriptExport)
#include "tst_transcriptexport.moc"
