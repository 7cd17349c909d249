// A program's description as --help, --version, the usage line and the manual page give it.

#include "manual/ProgramManual.h"

#include "talvo/BuildConfig.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace talvo;

namespace {

// Several parts are chosen to be awkward: a form without an argument, a term wider than the help
// column, a backslash and a leading dot that roff would interpret, and one section with its last
// flag true beside one with false. The expected texts below spell these values out, so a change
// here needs changes there.
ProgramManual fixture() {
    ProgramManual manual;
    manual.program = u"talvo-x"_qs;
    manual.summary = u"tries things out"_qs;
    manual.forms = {{{}, u"run"_qs}, {u"--out FILE"_qs, u"write to FILE"_qs}};
    // The --help and --version forms come last, which fixes their place in the usage line and in
    // the list of arguments.
    manual.forms += informationForms();
    manual.description = {u"It reads C:\\temp and"_qs, u".hidden files, 'quoted' at the start of a line."_qs};
    manual.sections = {
        {u"Modes"_qs,
         u"MODE is one of:"_qs,
         {{u"fast"_qs, u"Fast"_qs}, {u"a-very-long-mode-name-past-the-column"_qs, u"Slow"_qs}},
         {},
         true},
        {u"Exit status"_qs, {}, {{u"2"_qs, u"a wrong argument"_qs}}, {u"Nothing else."_qs}, false},
    };
    // Each entry carries its manual section in parentheses, which the page has to split off:
    // "talvo(1)" becomes ".BR talvo (1),".
    manual.seeAlso = {u"talvo(1)"_qs, u"talvo-mcp(1)"_qs};
    return manual;
}

} // namespace

class TestProgramManual : public QObject {
    Q_OBJECT

private slots:
    void usageLine_data() {
        QTest::addColumn<QList<ManualItem>>("forms");
        QTest::addColumn<QString>("expected");
        const ManualItem bare{{}, u"run"_qs};
        const ManualItem add{u"--add"_qs, u"add"_qs};
        // The form with an empty term adds no text of its own to the line. It only puts the
        // brackets around the other forms.
        QTest::newRow("no argument is a form: the rest is optional")
            << QList<ManualItem>{bare, add} + informationForms()
            << u"usage: p [--add | --help | --version]"_qs;
        // No form is empty here, so there are no brackets: one of the two must be given.
        QTest::newRow("an argument is needed")
            << QList<ManualItem>{add, {u"FILE…"_qs, u"f"_qs}} << u"usage: p --add | FILE…"_qs;
        QTest::newRow("no argument only") << QList<ManualItem>{bare} << u"usage: p"_qs;
    }
    void usageLine() {
        QFETCH(QList<ManualItem>, forms);
        QFETCH(QString, expected);
        ProgramManual manual;
        manual.program = u"p"_qs;
        manual.forms = forms;
        // The qualification is needed: inside this class the plain name finds the test slot, not
        // the function under test.
        QCOMPARE(talvo::usageLine(manual), expected);
    }

    // One line per form and per item, in a column; what only the manual page tells is left out.
    void helpListsEveryFormAndItemOnOneLine() {
        // The first column is as wide as its longest term: "(no argument)" has 13 characters, so
        // texts start 15 after the indent. The 37-character mode name does not widen its column;
        // it runs over and is followed by two spaces. The summary gains a capital and a period.
        // The description, the section flagged false and the references are absent.
        QCOMPARE(helpText(fixture()), u"usage: talvo-x [--out FILE | --help | --version]\n"
                                      "Tries things out.\n"
                                      "\n"
                                      "Arguments:\n"
                                      "  (no argument)  run\n"
                                      "  --out FILE     write to FILE\n"
                                      "  --help         show this help and exit\n"
                                      "  --version      show the version and build number and exit\n"
                                      "\n"
                                      "Modes:\n"
                                      "  MODE is one of:\n"
                                      "  fast                            Fast\n"
                                      "  a-very-long-mode-name-past-the-column  Slow\n"_qs);
    }

    void versionNamesTheBuild() {
        QCOMPARE(versionText(fixture()),
                 u"talvo-x %1 (build %2)\n"_qs.arg(QLatin1String(build::version),
                                                   QLatin1String(build::buildNumber)));
        // The expected text is built from the same constants, so the comparison would also pass if
        // they were empty. This check rules that out.
        QVERIFY(!QByteArray(build::version).isEmpty() && !QByteArray(build::buildNumber).isEmpty());
    }

    void informationRequested_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << QStringList{} << u"none"_qs;
        QTest::newRow("help") << QStringList{u"--help"_qs} << u"help"_qs;
        // Only the first argument decides, so the unknown one after it raises no objection. The
        // row after this shows the reverse: --help in second place is not a request for help.
        QTest::newRow("version, whatever follows")
            << QStringList{u"--version"_qs, u"--bogus"_qs} << u"version"_qs;
        QTest::newRow("help after another argument") << QStringList{u"--out"_qs, u"--help"_qs} << u"none"_qs;
        QTest::newRow("other case") << QStringList{u"--HELP"_qs} << u"none"_qs;
        QTest::newRow("short form") << QStringList{u"-h"_qs} << u"none"_qs;
    }
    void informationRequested() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const ProgramManual manual = fixture();
        const std::optional<QString> text = talvo::informationRequested(manual, arguments);
        // The long texts are reduced to a short name so that a failure is readable. A text that is
        // neither help nor version is passed through and shows up whole in the failure message.
        const QString got = !text                          ? u"none"_qs
                            : *text == helpText(manual)    ? u"help"_qs
                            : *text == versionText(manual) ? u"version"_qs
                                                           : *text;
        QCOMPARE(got, expected);
    }

    // The page's source: options in bold with minus signs and placeholders in italics, and text that
    // roff would read as a request or an escape kept as text.
    void manualPageIsRoff() {
        // The date is passed in rather than taken from the clock, so the page is the same on every
        // run.
        const QString page = QString::fromUtf8(manualPage(fixture(), u"2026-12-18"_qs));
        const QStringList lines = page.split(u'\n');
        // The name is in capitals with its hyphen written as \-, and the arguments containing a
        // space are quoted, since roff would otherwise split them.
        QCOMPARE(lines.first(), u".TH TALVO\\-X 1 2026-12-18 \"Talvo %1\" \"User Commands\""_qs.arg(
                                    QLatin1String(build::version)));
        // These are compared with whole lines, not parts of lines. "\e" is roff's way to print a
        // backslash, so C:\temp appears as C:\etemp. The "\&" has no width and keeps the dot after
        // it from starting a request. A heading of two words is quoted, and every reference but
        // the last is followed by a comma.
        for (const QString& expected :
             {u".SH NAME"_qs, u"talvo\\-x \\- tries things out"_qs, u".SH SYNOPSIS"_qs,
              u"\\fBtalvo\\-x\\fR"_qs, u"\\fBtalvo\\-x\\fR \\fB\\-\\-out \\fR\\fIFILE\\fR"_qs,
              u"It reads C:\\etemp and"_qs, u"\\&.hidden files, 'quoted' at the start of a line."_qs,
              u".SH MODES"_qs, u"MODE is one of:"_qs, u".SH \"EXIT STATUS\""_qs, u"Nothing else."_qs,
              u".SH \"SEE ALSO\""_qs, u".BR talvo (1),"_qs, u".BR talvo\\-mcp (1)"_qs})
            QVERIFY2(lines.contains(expected), qPrintable(expected + u"\n---\n"_qs + page));
    }

    // Rendered as man renders it: no complaint from groff, and every term and text reads as written.
    void manualPageRendersCleanly() {
        // Without groff the test fails; it is not skipped.
        QVERIFY2(!QStandardPaths::findExecutable(u"groff"_qs).isEmpty(), "groff is missing (groff-base)");
        QProcess groff;
        // -ww turns on all warnings. The line length of 200 keeps the expected phrases from being
        // wrapped, and the options after -P tell the terminal driver to leave out escape sequences
        // and overstriking, which would otherwise sit between the letters searched for.
        groff.start(u"groff"_qs, {u"-man"_qs, u"-Tutf8"_qs, u"-ww"_qs, u"-rLL=200n"_qs, u"-P-cbou"_qs});
        QVERIFY(groff.waitForStarted());
        groff.write(manualPage(fixture(), u"2026-12-18"_qs));
        // groff reads the page from standard input and finishes only at its end, so without this
        // the wait below would time out.
        groff.closeWriteChannel();
        QVERIFY(groff.waitForFinished(30000));
        // Warnings alone do not change the exit code, so the error output has to be checked too.
        QCOMPARE(groff.readAllStandardError(), QByteArray());
        QCOMPARE(groff.exitCode(), 0);
        const QString text = QString::fromUtf8(groff.readAllStandardOutput());
        // Here the text is compared as a reader sees it: \- must come out as a plain hyphen and \e
        // as a single backslash.
        for (const QString& expected :
             {u"talvo-x - tries things out"_qs, u"talvo-x --out FILE"_qs, u"It reads C:\\temp and"_qs,
              u".hidden files, 'quoted'"_qs, u"a-very-long-mode-name-past-the-column"_qs, u"Slow"_qs,
              u"show the version and build number and exit"_qs, u"talvo(1), talvo-mcp(1)"_qs})
            QVERIFY2(text.contains(expected), qPrintable(expected + u"\n---\n"_qs + text));
    }
};

QTEST_GUILESS_MAIN(TestProgramManual)
#include "tst_programmanual.moc"
