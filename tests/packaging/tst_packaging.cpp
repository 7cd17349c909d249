// The desktop entries (valid for the desktop's own validator, and every command they start is one the
// program knows), the install rules, and the Debian package as Debian's lintian and AppStream's
// validator judge it.

#include "app/launch/CommandNames.h"
#include "app/launch/LaunchRequest.h"
#include "app/launch/LauncherManual.h"
#include "mcp/McpManual.h"
#include "widgets/WidgetsManual.h"

#include "talvo/BuildConfig.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace talvo;

namespace {

// The macro is a string literal joined at compile time, so the path points into the source tree.
// Tests of installed or packaged files compare against what is read from here.
QString folder() {
    return QStringLiteral(TALVO_SOURCE_DIR "/packaging");
}

// A file that cannot be opened reads as an empty string, in which value() finds nothing and
// returns an empty string too.
QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// The value of the first `key=` line.
QString value(const QString& entry, const QString& key) {
    // Anchoring at the line start and demanding `=` right after the key keeps `Name` from matching
    // `GenericName=` or a translated `Name[de]=`. As the first match wins, a caller who wants a
    // later group must cut the text at that group's header first.
    const QRegularExpression line(u"^"_qs + QRegularExpression::escape(key) + u"=(.*)$"_qs,
                                  QRegularExpression::MultilineOption);
    return line.match(entry).captured(1);
}

// A status of -1 means the program did not start, ran out of time or crashed; both outputs are
// then empty. Otherwise it is the exit code, which may still report a failure.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& arguments, int timeoutMs = 120000) {
    QProcess process;
    process.start(program, arguments);
    Run result;
    // waitForFinished() is false for a program that could not start as well as for a timeout. On a
    // timeout the QProcess destructor kills the program as this function returns.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Returns raw bytes, so the pages are compared without a detour through text decoding. A failure
// shows as empty output, which then differs from the expected page.
QByteArray gunzip(const QString& path) {
    QProcess gzip;
    gzip.start(u"gzip"_qs, {u"-dc"_qs, path});
    gzip.waitForFinished(30000);
    return gzip.readAllStandardOutput();
}

/// The top entry of the Debian changelog: the package's version and its date as YYYY-MM-DD.
std::pair<QString, QString> newestRelease() {
    const QString changelog = read(folder() + u"/debian/changelog"_qs);
    // Without the multiline option `^` matches just at the start of the text, so this is the top
    // entry or nothing.
    const QString version = QRegularExpression(u"^talvo \\(([^)]+)\\)"_qs).match(changelog).captured(1);
    // Here `^` matches at each line, and the first signature line, the one that starts with ` --
    // `, belongs to the top entry. After two spaces and the weekday, the day, month and year are
    // captured.
    const QString date =
        QRegularExpression(u"^ -- .*  \\w+, (\\d+ \\w+ \\d+) "_qs, QRegularExpression::MultilineOption)
            .match(changelog)
            .captured(1);
    // The C locale reads the English month names whatever the user's language. `dd` expects a day
    // of two digits, and a date that cannot be read becomes an empty string.
    return {version, QLocale::c().toDate(date, u"dd MMM yyyy"_qs).toString(Qt::ISODate)};
}

/// AppStream's component id is the application id in lower case.
QString metainfoName() {
    return QString::fromLatin1(build::appId).toLower() + u".metainfo.xml"_qs;
}

// The install, run path and AppStream tests loop over this list. A new program also needs its line
// in the expected package contents and, where it has one, its manual page.
const QStringList programs{u"talvo"_qs, u"talvo-app"_qs, u"talvo-mcp"_qs, u"talvo-widgets"_qs};

} // namespace

// initTestCase() builds and unpacks one package, and the members are only read after that. They
// all describe files inside `m_out`, which is deleted with the object. If initTestCase() fails, Qt
// Test runs none of the other tests.
class TestPackaging : public QObject {
    Q_OBJECT

    QTemporaryDir m_out;
    // Path of the one .deb that cpack made.
    QString m_deb;
    /// The package's files, unpacked.
    QString m_root;
    // The listing printed by `dpkg-deb -c`, which shows the modes recorded in the package.
    QString m_contents;

private slots:
    // One package for every check of it below.
    void initTestCase() {
        // Looked up first so that a missing tool is named, instead of showing up later as a bare
        // status of -1. dpkg-shlibdeps is not called here; it is the tool cpack's DEB generator
        // uses to work out library dependencies.
        for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps", "lintian", "appstreamcli", "readelf"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        // Packs the existing build tree, so the programs must have been built before. The empty
        // u"" literal turns the macro's narrow string into UTF-16, and `-B` sends the result to
        // the temporary folder instead of the build tree.
        const Run cpack = run(u"cpack"_qs,
                              {u"-G"_qs, u"DEB"_qs, u"--config"_qs,
                               u"" TALVO_BINARY_DIR "/CPackConfig.cmake"_qs, u"-B"_qs, m_out.path()},
                              300000);
        QVERIFY2(cpack.status == 0, qPrintable(cpack.out + cpack.err));
        const QStringList debs = QDir(m_out.path()).entryList({u"talvo_*.deb"_qs});
        // Guards the first() below, and also fails if the packaging were split into several
        // packages with this prefix.
        QCOMPARE(debs.size(), 1);
        m_deb = QDir(m_out.path()).filePath(debs.first());
        m_root = m_out.filePath(u"root"_qs);
        // Extracts the files without installing anything or running maintainer scripts, so no root
        // rights are needed.
        QCOMPARE(run(u"dpkg-deb"_qs, {u"-x"_qs, m_deb, m_root}).status, 0);
        m_contents = run(u"dpkg-deb"_qs, {u"-c"_qs, m_deb}).out;
    }

    void entriesPassTheValidator_data() {
        QTest::addColumn<QString>("path");
        // A new desktop entry in the folder gets its row by itself. The search does not descend,
        // so the service menu under kio/ is not among the rows.
        const QStringList entries = QDir(folder()).entryList({u"*.desktop"_qs}, QDir::Files);
        QVERIFY(!entries.isEmpty());
        for (const QString& name : entries)
            QTest::newRow(qPrintable(name)) << QDir(folder()).filePath(name);
    }
    void entriesPassTheValidator() {
        QFETCH(QString, path);
        QVERIFY2(!QStandardPaths::findExecutable(u"desktop-file-validate"_qs).isEmpty(),
                 "desktop-file-validate is missing (desktop-file-utils)");
        const Run validate = run(u"desktop-file-validate"_qs, {path});
        // The validator can print warnings and still exit with 0, so the output has to be blank as
        // well.
        QCOMPARE(validate.status, 0);
        QVERIFY2((validate.out + validate.err).trimmed().isEmpty(), qPrintable(validate.out + validate.err));
    }

    void theEntryOpensLinksOfTheSchemeAndKnownCommands() {
        const QString entry = read(folder() + u"/talvo.desktop"_qs);
        QVERIFY(entry.contains(u"\nExec=talvo %u\n"_qs));
        QVERIFY(entry.contains(u"\nMimeType=x-scheme-handler/talvo;\n"_qs));
        // The space after `talvo` keeps out the widget chooser's line, which starts
        // `talvo-widgets`. That is why six actions are counted here although the entry lists
        // seven.
        static const QRegularExpression exec(u"^Exec=talvo (.*)$"_qs, QRegularExpression::MultilineOption);
        int actions = 0;
        for (auto it = exec.globalMatch(entry); it.hasNext();) {
            const QStringList arguments = it.next().captured(1).split(u' ');
            // The main launch line carries a link placeholder, not a command.
            if (arguments == QStringList{u"%u"_qs})
                continue;
            // Uses the program's own parser and action names, so renaming an action in the code
            // without changing the desktop entry fails here.
            const auto request = parseLaunchArguments(arguments, QDir::currentPath(), launchActionNames());
            QVERIFY2(std::holds_alternative<LaunchRequest>(request), qPrintable(arguments.join(u' ')));
            QCOMPARE(std::get<LaunchRequest>(request).kind, LaunchRequest::Kind::action);
            ++actions;
        }
        QCOMPARE(actions, 6);
    }

    // The six of the program, then the widgets' chooser, which `talvo-widgets` (installed beside `talvo`)
    // opens.
    void theActionsHaveTheirShortTitles() {
        const QString entry = read(folder() + u"/talvo.desktop"_qs);
        const QStringList ids = value(entry, u"Actions"_qs).split(u';', Qt::SkipEmptyParts);
        QStringList titles;
        for (const QString& id : ids) {
            // The text from the group's header onwards is searched, so value() meets this group's
            // keys before any later ones. If a key were missing, the next group's value or an
            // empty string would turn up and fail the comparison.
            const qsizetype group = entry.indexOf(u"[Desktop Action "_qs + id + u"]\n"_qs);
            QVERIFY2(group >= 0, qPrintable(id));
            const QString rest = entry.mid(group);
            titles << value(rest, u"Name"_qs);
            QCOMPARE(value(rest, u"Exec"_qs),
                     id == u"add-widget"_qs ? u"talvo-widgets --add"_qs : u"talvo --action "_qs + id);
        }
        QCOMPARE(titles, (QStringList{u"Record Meeting"_qs, u"Voice Note"_qs, u"Stop Recording"_qs,
                                      u"Last Transcript"_qs, u"Dictate"_qs, u"Last Dictation"_qs,
                                      u"Add Widget…"_qs}));
    }

    // `cmake --install` puts the programs side by side in bin/ (the launcher starts talvo-app beside it, the
    // settings start talvo-widgets beside it), the desktop entries where desktops look for them, and the
    // service menu with the mode Dolphin runs it with: KIO trusts a menu root owns, and otherwise only an
    // executable one.
    void theInstallPutsTheProgramsSideBySide() {
        // Installs from the build tree into a throwaway prefix, so it needs a finished build but
        // touches nothing on the system.
        QTemporaryDir prefix;
        const Run install = run(
            u"cmake"_qs, {u"--install"_qs, QStringLiteral(TALVO_BINARY_DIR), u"--prefix"_qs, prefix.path()});
        QVERIFY2(install.status == 0, qPrintable(install.out + install.err));
        for (const QString& program : programs) {
            const QFileInfo file(prefix.filePath(u"bin/"_qs + program));
            QVERIFY2(file.isFile() && file.isExecutable(), qPrintable(program));
        }
        for (const QString& entry : {u"talvo.desktop"_qs, u"talvo-transcribe.desktop"_qs})
            QCOMPARE(read(prefix.filePath(u"share/applications/"_qs + entry)), read(folder() + u'/' + entry));
        const QFileInfo menu(prefix.filePath(u"share/kio/servicemenus/talvo-transcribe.desktop"_qs));
        QCOMPARE(read(menu.filePath()), read(folder() + u"/kio/servicemenus/talvo-transcribe.desktop"_qs));
        // The mode depends on who runs the install: for user id 0 the menu must not be executable,
        // for any other user it must be. The install above runs as the same user as this test.
        QCOMPARE(menu.isExecutable(), ::getuid() != 0);
        // exists() follows links, so the page for talvo-app, which the package holds as a link,
        // counts only if the link leads to a page.
        for (const QString& page : {u"talvo"_qs, u"talvo-app"_qs, u"talvo-mcp"_qs, u"talvo-widgets"_qs})
            QVERIFY2(QFileInfo::exists(prefix.filePath(u"share/man/man1/"_qs + page + u".1.gz"_qs)),
                     qPrintable(page));
        // The installed widgets program runs; an argument it does not know is refused before any window.
        QCOMPARE(run(prefix.filePath(u"bin/talvo-widgets"_qs), {u"--bogus"_qs}, 30000).status, 2);
    }

    // The "Open With" entry and the file manager's service menu hand the selection to one launch.
    void fileManagerEntriesTranscribeTheSelection_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("open with") << folder() + u"/talvo-transcribe.desktop"_qs;
        QTest::newRow("service menu") << folder() + u"/kio/servicemenus/talvo-transcribe.desktop"_qs;
    }
    void fileManagerEntriesTranscribeTheSelection() {
        QFETCH(QString, path);
        const QString entry = read(path);
        // `%F` stands for all selected files as separate arguments of a single start, where `%f`
        // would start the program once for each file.
        QCOMPARE(value(entry, u"Exec"_qs), u"talvo --transcribe %F"_qs);
        // The list ends in a semicolon by convention, which would otherwise yield an empty last
        // type.
        const QStringList types = value(entry, u"MimeType"_qs).split(u';', Qt::SkipEmptyParts);
        QVERIFY(std::any_of(types.begin(), types.end(),
                            [](const QString& t) { return t.startsWith(u"audio/"_qs); }));
        QVERIFY(std::any_of(types.begin(), types.end(),
                            [](const QString& t) { return t.startsWith(u"video/"_qs); }));
        for (const QString& type : types)
            QVERIFY2(type.startsWith(u"audio/"_qs) || type.startsWith(u"video/"_qs), qPrintable(type));
        // Both offer the action for the same files.
        QCOMPARE(types, value(read(folder() + u"/talvo-transcribe.desktop"_qs), u"MimeType"_qs)
                            .split(u';', Qt::SkipEmptyParts));

        QTemporaryDir dir;
        // Deliberately out of alphabetical order and with a space in one name: the order of the
        // selection must be kept, and the name with the space must stay one file.
        QStringList files{u"b.m4a"_qs, u"a.mp3"_qs, u"c d.mov"_qs};
        for (const QString& name : files)
            QVERIFY(QFile(dir.filePath(name)).open(QIODevice::WriteOnly));
        // Does what a desktop does with the line: drop the program name and put the files in place
        // of `%F`. The parser thus gets `--transcribe`, `b.m4a`, `a.mp3`, `c d.mov`.
        QStringList arguments = value(entry, u"Exec"_qs).split(u' ').mid(1);
        arguments.removeAll(u"%F"_qs);
        arguments << files;
        // The names are relative, so they resolve against the directory passed here and not
        // against the test's own working directory.
        const auto request = parseLaunchArguments(arguments, dir.path(), launchActionNames());
        QVERIFY(std::holds_alternative<LaunchRequest>(request));
        QStringList expected;
        // The request carries encoded file URLs, so `c d.mov` ends in `c%20d.mov`.
        for (const QString& name : files)
            expected << QUrl::fromLocalFile(dir.filePath(name)).toString(QUrl::FullyEncoded);
        QCOMPARE(std::get<LaunchRequest>(request).uris, expected);
    }

    // What the package holds, with the modes Debian and the desktops expect: programs executable, data
    // files (the service menu among them, which root owns once installed) not.
    void thePackageHoldsItsFiles() {
        // The complete list of files: one missing, one too many or one with another mode fails the
        // comparison. The manual page of talvo-app is a link, so its line includes the arrow and
        // the target.
        QStringList expected{u"-rwxr-xr-x ./usr/bin/talvo"_qs,
                             u"-rwxr-xr-x ./usr/bin/talvo-app"_qs,
                             u"-rwxr-xr-x ./usr/bin/talvo-mcp"_qs,
                             u"-rwxr-xr-x ./usr/bin/talvo-widgets"_qs,
                             u"-rw-r--r-- ./usr/share/applications/talvo.desktop"_qs,
                             u"-rw-r--r-- ./usr/share/applications/talvo-transcribe.desktop"_qs,
                             u"-rw-r--r-- ./usr/share/kio/servicemenus/talvo-transcribe.desktop"_qs,
                             u"-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/talvo.svg"_qs,
                             u"-rw-r--r-- ./usr/share/metainfo/"_qs + metainfoName(),
                             u"-rw-r--r-- ./usr/share/doc/talvo/copyright"_qs,
                             u"-rw-r--r-- ./usr/share/doc/talvo/changelog.Debian.gz"_qs,
                             u"-rw-r--r-- ./usr/share/lintian/overrides/talvo"_qs,
                             u"-rw-r--r-- ./usr/share/man/man1/talvo.1.gz"_qs,
                             u"-rw-r--r-- ./usr/share/man/man1/talvo-mcp.1.gz"_qs,
                             u"-rw-r--r-- ./usr/share/man/man1/talvo-widgets.1.gz"_qs,
                             u"lrwxrwxrwx ./usr/share/man/man1/talvo-app.1.gz -> talvo.1.gz"_qs};
        // Both `%1` are replaced by the one argument, so 16 gives `16x16`.
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            expected << u"-rw-r--r-- ./usr/share/icons/hicolor/%1x%1/apps/talvo.png"_qs.arg(size);
        // udev rules that packaging/udev holds, and no other.
        for (const QString& rule : QDir(folder() + u"/udev"_qs).entryList({u"*.rules"_qs}, QDir::Files))
            expected << u"-rw-r--r-- ./usr/lib/udev/rules.d/"_qs + rule;
        QStringList files;
        // A listing line holds mode, owner, size, date, time and path; the mode and the path are
        // kept. Directories end in a slash, which the last character class refuses, so they drop
        // out.
        static const QRegularExpression line(u"^(\\S+) \\S+ +\\d+ \\S+ \\S+ (\\./.*[^/])$"_qs);
        for (const QString& entry : m_contents.split(u'\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = line.match(entry);
            if (match.hasMatch())
                files << match.captured(1) + u' ' + match.captured(2);
        }
        // Both lists are sorted because the order inside the archive does not matter.
        files.sort();
        expected.sort();
        QCOMPARE(files, expected);
    }

    // The version is the program's with the changelog's revision; the description is a real one, and
    // OpenBLAS is asked for as Debian's own packages ask for it: whichever variant provides it.
    void thePackagesFields() {
        // Asks for a single field, which dpkg-deb prints as a bare value without the field's name.
        const auto field = [this](const char* name) {
            return run(u"dpkg-deb"_qs, {u"-f"_qs, m_deb, QString::fromLatin1(name)}).out.trimmed();
        };
        QCOMPARE(field("Version"), newestRelease().first);
        // If the program were at 1.2.0, the changelog's top entry would have to read 1.2.0
        // followed by a hyphen and a revision such as 1. Raising one version without the other
        // fails.
        QVERIFY(newestRelease().first.startsWith(QLatin1String(build::version) + u'-'));
        const QString description = field("Description");
        QVERIFY(description.startsWith(u"Dictation and transcription for the Linux desktop\n"_qs));
        // The first line is the synopsis, so eight line breaks mean at least eight lines of longer
        // text.
        QVERIFY2(description.count(u'\n') >= 8, qPrintable(description));
        // An element may carry a version condition or alternatives, as in `libpulse0 (>= 10)`. The
        // lambda below therefore compares the first word, and compares it whole, so
        // `libopenblas0-pthread` would not pass for `libopenblas0`.
        const QStringList depends = field("Depends").split(u", "_qs);
        for (const QString& package :
             {u"libqt6quick6"_qs, u"libpulse0"_qs, u"libavformat59"_qs, u"libopenblas0"_qs,
              u"qml6-module-qtquick-controls"_qs, u"fonts-material-design-icons-iconfont"_qs})
            QVERIFY2(std::any_of(depends.begin(), depends.end(),
                                 [&](const QString& d) { return d.section(u' ', 0, 0) == package; }),
                     qPrintable(package + u" in "_qs + depends.join(u", "_qs)));
        // Naming the threaded variant would bind the package to one of the interchangeable
        // OpenBLAS builds.
        QVERIFY2(!field("Depends").contains(u"pthread"_qs), qPrintable(field("Depends")));
    }

    // No program carries a run path: the libraries are found where the system keeps them.
    void theProgramsHaveNoRunPath() {
        for (const QString& program : programs) {
            // Reads the packaged programs, not those in the build tree, where CMake normally sets
            // a run path so that they start in place.
            const Run elf = run(u"readelf"_qs, {u"-d"_qs, m_root + u"/usr/bin/"_qs + program});
            QCOMPARE(elf.status, 0);
            // Shows that readelf did print a dynamic section; without this, empty output would
            // pass for having no run path.
            QVERIFY(elf.out.contains(u"(NEEDED)"_qs));
            QVERIFY2(!elf.out.contains(u"RUNPATH"_qs) && !elf.out.contains(u"(RPATH)"_qs),
                     qPrintable(program + elf.out));
        }
    }

    // The manual pages are what the programs' --help describes, dated by the changelog.
    void theManualPagesAreTheHelpsDescriptions() {
        const QString date = newestRelease().second;
        // An empty date means that the changelog's signature line could not be read, which is
        // clearer to see here than as a difference between pages.
        QVERIFY(!date.isEmpty());
        for (const ProgramManual& manual : {launcherManual(), mcpManual(), widgetsManual()}) {
            const QString page = m_root + u"/usr/share/man/man1/"_qs + manual.program + u".1.gz"_qs;
            // The unpacked text is compared, since compressed bytes can differ with the
            // compression level or a stored time.
            QCOMPARE(gunzip(page), manualPage(manual, date));
        }
        // symLinkTarget() returns an absolute path even for a relative link, so the expected side
        // is made absolute too.
        QCOMPARE(QFileInfo(m_root + u"/usr/share/man/man1/talvo-app.1.gz"_qs).symLinkTarget(),
                 QFileInfo(m_root + u"/usr/share/man/man1/talvo.1.gz"_qs).absoluteFilePath());
    }

    // Debian's own check: no error and no warning.
    void lintianFindsNothingToWarnOf() {
        // `--fail-on` ties the exit status to errors and warnings, the display level hides milder
        // hints, and a limit of 0 prints repeated tags in full. Tags named in the package's own
        // overrides file do not count.
        const Run lintian = run(u"lintian"_qs,
                                {u"--fail-on"_qs, u"error,warning"_qs, u"--display-level"_qs, u">=warning"_qs,
                                 u"--tag-display-limit"_qs, u"0"_qs, m_deb},
                                300000);
        QVERIFY2(lintian.status == 0 && lintian.out.trimmed().isEmpty(),
                 qPrintable(lintian.out + lintian.err));
    }

    // What software centres read: valid even to the pedantic check, naming the desktop entry the package
    // installs. Nothing is fetched: the screenshots' addresses are not tried.
    void appStreamMetadataIsValid() {
        const QString metainfo = m_root + u"/usr/share/metainfo/"_qs + metainfoName();
        const Run validate = run(u"appstreamcli"_qs, {u"validate"_qs, u"--pedantic"_qs, u"--no-net"_qs,
                                                      u"--no-color"_qs, metainfo});
        QVERIFY2(validate.status == 0, qPrintable(validate.out + validate.err));
        // The whole output is compared, so a hint that leaves the status at 0 still fails.
        QCOMPARE(validate.out.trimmed(), u"✔ Validation was successful."_qs);
        // The second run takes the unpacked package as a whole, so the metadata is also checked
        // together with the desktop entry installed beside it.
        const Run tree = run(u"appstreamcli"_qs, {u"validate-tree"_qs, u"--pedantic"_qs, u"--no-net"_qs,
                                                  u"--no-color"_qs, m_root});
        QVERIFY2(tree.status == 0, qPrintable(tree.out + tree.err));
        QCOMPARE(tree.out.trimmed(), u"✔ Validation was successful."_qs);

        const QString xml = read(metainfo);
        QVERIFY(xml.contains(u"<id>"_qs + QString::fromLatin1(build::appId).toLower() + u"</id>"_qs));
        QVERIFY(xml.contains(u"<launchable type=\"desktop-id\">talvo.desktop</launchable>"_qs));
        for (const QString& program : programs)
            QVERIFY2(xml.contains(u"<binary>"_qs + program + u"</binary>"_qs), qPrintable(program));
        QVERIFY(xml.contains(u"<mediatype>x-scheme-handler/talvo</mediatype>"_qs));
        // The release carries the program's version without the Debian revision, but the
        // changelog's date. A new release therefore changes the build version, the changelog and
        // this metadata together.
        QVERIFY(xml.contains(u"<release version=\"%1\" date=\"%2\"/>"_qs.arg(QLatin1String(build::version),
                                                                             newestRelease().second)));
        QVERIFY(xml.contains(u"<content_rating type=\"oars-1.1\"/>"_qs));
    }
};

// No display is needed: the one program of the package started here, talvo-widgets, leaves with
// status 2 before it opens a window.
QTEST_GUILESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
