// The desktop entries: valid for the desktop's own validator, and every command they start is one the
// program knows.

#include "app/launch/LaunchRequest.h"
#include "app/MenuCommands.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace talvo;

class TestPackaging : public QObject {
    Q_OBJECT

    static QString folder() { return QStringLiteral(TALVO_SOURCE_DIR "/packaging"); }

private slots:
    void entriesPassTheValidator_data() {
        QTest::addColumn<QString>("path");
        const QStringList entries = QDir(folder()).entryList({u"*.desktop"_qs}, QDir::Files);
        QVERIFY(!entries.isEmpty());
        for (const QString& name : entries)
            QTest::newRow(qPrintable(name)) << QDir(folder()).filePath(name);
    }
    void entriesPassTheValidator() {
        QFETCH(QString, path);
        QVERIFY2(!QStandardPaths::findExecutable(u"desktop-file-validate"_qs).isEmpty(),
                 "desktop-file-validate is missing (desktop-file-utils)");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(u"desktop-file-validate"_qs, {path});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray output = validate.readAll();
        QCOMPARE(validate.exitCode(), 0);
        QVERIFY2(output.trimmed().isEmpty(), output.constData());
    }

    void theEntryOpensLinksOfTheSchemeAndKnownCommands() {
        QFile file(folder() + u"/talvo.desktop"_qs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(file.readAll());
        QVERIFY(entry.contains(u"\nExec=talvo %u\n"_qs));
        QVERIFY(entry.contains(u"\nMimeType=x-scheme-handler/talvo;\n"_qs));
        static const QRegularExpression exec(u"^Exec=talvo (.*)$"_qs, QRegularExpression::MultilineOption);
        int actions = 0;
        for (auto it = exec.globalMatch(entry); it.hasNext();) {
            const QStringList arguments = it.next().captured(1).split(u' ');
            if (arguments == QStringList{u"%u"_qs})
                continue;
            const auto request = parseLaunchArguments(arguments, QDir::currentPath(), MenuCommands::names());
            QVERIFY2(std::holds_alternative<LaunchRequest>(request), qPrintable(arguments.join(u' ')));
            QCOMPARE(std::get<LaunchRequest>(request).kind, LaunchRequest::Kind::action);
            ++actions;
        }
        QCOMPARE(actions, 4);
    }
};

QTEST_GUILESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
