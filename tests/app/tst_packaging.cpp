// The desktop entries: valid for the desktop's own validator, and every command they start is one the
// program knows.

#include "app/launch/CommandNames.h"
#include "app/launch/LaunchRequest.h"
#include "app/MenuCommands.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

// Works on the entries in the source tree and on a package built from the binary tree; the build
// passes both paths in as macros.
class TestPackaging : public QObject {
    Q_OBJECT

    static QString folder() { return QStringLiteral(TALVO_SOURCE_DIR "/packaging"); }

    // A file that cannot be read gives an empty string, so the checks on its contents fail in the
    // test that asked for it.
    static QString read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    /// The value of the first `key=` line.
    static QString value(const QString& entry, const QString& key) {
        // Anchoring at a line start keeps Name from matching inside GenericName=, and escaping
        // makes the key match literally. A key that is absent gives an empty string.
        const QRegularExpression line(u"^"_qs + QRegularExpression::escape(key) + u"=(.*)$"_qs,
                                      QRegularExpression::MultilineOption);
        return line.match(entry).captured(1);
    }
    // What the parser is told to accept in these tests: the menu commands together with the
    // desktop entry's own actions.
    static QStringList actionNames() { return commandNames() + desktopActionNames(); }

private slots:
    void entriesPassTheValidator_data() {
        QTest::addColumn<QString>("path");
        // Lists the top folder alone, so the service menu under kio/servicemenus gets no row here.
        const QStringList entries = QDir(folder()).entryList({u"*.desktop"_qs}, QDir::Files);
        // Without this, an empty folder would leave a table with nothing to validate.
        QVERIFY(!entries.isEmpty());
        for (const QString& name : entries)
            QTest::newRow(qPrintable(name)) << QDir(folder()).filePath(name);
    }
    void entriesPassTheValidator() {
        QFETCH(QString, path);
        // A machine without the validator fails the test instead of skipping it.
        QVERIFY2(!QStandardPaths::findExecutable(u"desktop-file-validate"_qs).isEmpty(),
                 "desktop-file-validate is missing (desktop-file-utils)");
        QProcess validate;
        // Both output streams are read as one, so a message counts wherever the validator writes
        // it.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(u"desktop-file-validate"_qs, {path});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray output = validate.readAll();
        QCOMPARE(validate.exitCode(), 0);
        // The validator can exit with 0 and still print warnings or hints, so its output has to be
        // empty too.
        QVERIFY2(output.trimmed().isEmpty(), output.constData());
    }

    void theEntryOpensLinksOfTheSchemeAndKnownCommands() {
        const QString entry = read(folder() + u"/talvo.desktop"_qs);
        // The line breaks on both sides make this match a whole line, not the beginning of a
        // longer command.
        QVERIFY(entry.contains(u"\nExec=talvo %u\n"_qs));
        QVERIFY(entry.contains(u"\nMimeType=x-scheme-handler/talvo;\n"_qs));
        static const QRegularExpression exec(u"^Exec=talvo (.*)$"_qs, QRegularExpression::MultilineOption);
        int actions = 0;
        for (auto it = exec.globalMatch(entry); it.hasNext();) {
            // "--action record-meeting" becomes two arguments, as the program would receive them.
            const QStringList arguments = it.next().captured(1).split(u' ');
            // The desktop replaces %u with a link before starting the program, so the parser is
            // not given the bare code.
            if (arguments == QStringList{u"%u"_qs})
                continue;
            const auto request = parseLaunchArguments(arguments, QDir::currentPath(), actionNames());
            // Has to come before std::get, which throws when the variant holds another
            // alternative.
            QVERIFY2(std::holds_alternative<LaunchRequest>(request), qPrintable(arguments.join(u' ')));
            QCOMPARE(std::get<LaunchRequest>(request).kind, LaunchRequest::Kind::action);
            ++actions;
        }
        // Without the count, a pattern that matched no action line would pass the loop unnoticed.
        QCOMPARE(actions, 6);
    }

    void theSixActionsHaveTheirShortTitles() {
        const QString entry = read(folder() + u"/talvo.desktop"_qs);
        // The list may end with a semicolon, which would otherwise add an empty id.
        const QStringList ids = value(entry, u"Actions"_qs).split(u';', Qt::SkipEmptyParts);
        QStringList titles;
        for (const QString& id : ids) {
            const qsizetype group = entry.indexOf(u"[Desktop Action "_qs + id + u"]\n"_qs);
            QVERIFY2(group >= 0, qPrintable(id));
            // value() takes the first matching line, so the text is cut at the action's own group.
            // Searching the whole entry would find the main Name and Exec each time.
            const QString rest = entry.mid(group);
            titles << value(rest, u"Name"_qs);
            QCOMPARE(value(rest, u"Exec"_qs), u"talvo --action "_qs + id);
        }
        // The extra parentheses keep the preprocessor from taking the commas inside the braces for
        // macro arguments.
        QCOMPARE(titles, (QStringList{u"Record Meeting"_qs, u"Voice Note"_qs, u"Stop Recording"_qs,
                                      u"Last Transcript"_qs, u"Dictate"_qs, u"Last Dictation"_qs}));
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
        // %F stands for the whole selection in a single launch, whereas %f would start the program
        // once per file.
        QCOMPARE(value(entry, u"Exec"_qs), u"talvo --transcribe %F"_qs);
        const QStringList types = value(entry, u"MimeType"_qs).split(u';', Qt::SkipEmptyParts);
        QVERIFY(std::any_of(types.begin(), types.end(), [](const QString& t) { return t.startsWith(u"audio/"_qs); }));
        QVERIFY(std::any_of(types.begin(), types.end(), [](const QString& t) { return t.startsWith(u"video/"_qs); }));
        for (const QString& type : types)
            QVERIFY2(type.startsWith(u"audio/"_qs) || type.startsWith(u"video/"_qs), qPrintable(type));
        // Both offer the action for the same files.
        QCOMPARE(types, value(read(folder() + u"/talvo-transcribe.desktop"_qs), u"MimeType"_qs)
                            .split(u';', Qt::SkipEmptyParts));

        QTemporaryDir dir;
        // Deliberately unsorted and with a space in one name, so that a changed order or a missing
        // encoding shows up.
        QStringList files{u"b.m4a"_qs, u"a.mp3"_qs, u"c d.mov"_qs};
        for (const QString& name : files)
            QVERIFY(QFile(dir.filePath(name)).open(QIODevice::WriteOnly));
        // Does the file manager's part: drops the program's name and %F and appends the selection,
        // giving --transcribe, b.m4a, a.mp3 and "c d.mov".
        QStringList arguments = value(entry, u"Exec"_qs).split(u' ').mid(1);
        arguments.removeAll(u"%F"_qs);
        arguments << files;
        const auto request = parseLaunchArguments(arguments, dir.path(), actionNames());
        QVERIFY(std::holds_alternative<LaunchRequest>(request));
        QStringList expected;
        // The parser returns absolute, encoded URLs, so the last one ends in c%20d.mov.
        for (const QString& name : files)
            expected << QUrl::fromLocalFile(dir.filePath(name)).toString(QUrl::FullyEncoded);
        QCOMPARE(std::get<LaunchRequest>(request).uris, expected);
    }

    // The Debian package cpack makes from the install rules: the programs, the entries, the service
    // menu and the icon at every size, and the packages the programs need.
    void theDebianPackageHoldsTheEntriesAndTheIcon() {
        // Checked up front so that a missing tool is named. dpkg-shlibdeps is not started by this
        // test; CPack uses it when it derives library dependencies.
        for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        QTemporaryDir out;
        QProcess cpack;
        cpack.setProcessChannelMode(QProcess::MergedChannels);
        // -B sends the package to the temporary folder, so that no earlier build's package can be
        // found there.
        cpack.start(u"cpack"_qs, {u"-G"_qs, u"DEB"_qs, u"--config"_qs, u"" TALVO_BINARY_DIR "/CPackConfig.cmake"_qs,
                                  u"-B"_qs, out.path()});
        // Packing can outlast the 30 seconds QProcess waits by default, hence four minutes.
        QVERIFY(cpack.waitForFinished(240000));
        QVERIFY2(cpack.exitCode() == 0, cpack.readAll().constData());
        const QStringList debs = QDir(out.path()).entryList({u"talvo_*.deb"_qs});
        // Makes first() below valid, and fails if packing gives several packages that match the
        // pattern.
        QCOMPARE(debs.size(), 1);
        const QString deb = QDir(out.path()).filePath(debs.first());

        QProcess list;
        list.start(u"dpkg-deb"_qs, {u"-c"_qs, deb});
        QVERIFY(list.waitForFinished(30000));
        const QString contents = QString::fromUtf8(list.readAllStandardOutput());
        // dpkg-deb lists paths as they stand in the archive, with a leading "./".
        QStringList expected{u"./usr/bin/talvo"_qs,
                             u"./usr/bin/talvo-app"_qs,
                             u"./usr/bin/talvo-mcp"_qs,
                             u"./usr/share/applications/talvo.desktop"_qs,
                             u"./usr/share/applications/talvo-transcribe.desktop"_qs,
                             u"./usr/share/kio/servicemenus/talvo-transcribe.desktop"_qs,
                             u"./usr/share/icons/hicolor/scalable/apps/talvo.svg"_qs};
        // arg() replaces both %1 marks at once, so 16 gives 16x16.
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            expected << u"./usr/share/icons/hicolor/%1x%1/apps/talvo.png"_qs.arg(size);
        // The space before and the line break after make this a whole path; otherwise talvo-app
        // would satisfy the check for talvo.
        for (const QString& path : expected)
            QVERIFY2(contents.contains(u' ' + path + u'\n'), qPrintable(path));
        // Dolphin runs only an executable service menu.
        static const QRegularExpression menu(u"^-rwx\\S* .* ./usr/share/kio/servicemenus/talvo-transcribe.desktop$"_qs,
                                             QRegularExpression::MultilineOption);
        // A listing line begins with the file's mode: -rwxr-xr-x matches and -rw-r--r-- does not.
        QVERIFY(menu.match(contents).hasMatch());

        QProcess fields;
        fields.start(u"dpkg-deb"_qs, {u"-f"_qs, deb, u"Depends"_qs});
        QVERIFY(fields.waitForFinished(30000));
        const QString depends = QString::fromUtf8(fields.readAllStandardOutput());
        // Looks for names alone, so version conditions in the field do not matter.
        for (const QString& package : {u"libqt6quick6"_qs, u"libpulse0"_qs, u"libavformat59"_qs,
                                       u"qml6-module-qtquick-controls"_qs, u"fonts-material-design-icons-iconfont"_qs})
            QVERIFY2(depends.contains(package), qPrintable(package + u" in "_qs + depends));
    }
};

QTEST_GUILESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
