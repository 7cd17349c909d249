// The clip player on the test environment's sound server: a short clip plays to its end with a rising
// ring and returns to idle; a clip cut off half-way plays what it holds and ends; a file of random bytes
// plays nothing. None of the files is changed.

#include "FileDigest.h"
#include "model/TimerClock.h"
#include "platform/linux/PulseSoundServer.h"
#include "ui/gallery/FixtureLibrary.h"
#include "ui/history/ClipPlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;
using talvo::test::fileDigest;

class TestClipPlayerSound : public QObject {
    Q_OBJECT
private slots:
    void clipsOnTheRealOutput_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<double>("seconds"); // how long it plays at least
        QTest::newRow("short clip") << "whole" << true << 0.9;
        QTest::newRow("truncated clip") << "truncated" << true << 0.2;
        QTest::newRow("random bytes") << "random" << false << 0.0;
    }
    void clipsOnTheRealOutput() {
        QFETCH(QString, kind);
        QFETCH(bool, plays);
        QFETCH(double, seconds);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/clip.m4a");
        if (kind == u"random") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray bytes(32 * 1024, Qt::Uninitialized);
            QRandomGenerator generator(9);
            for (char& c : bytes)
                c = char(generator.bounded(256));
            file.write(bytes);
        } else {
            QVERIFY(fixture::writeClip(path, 1.0));
            if (kind == u"truncated") {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.resize(file.size() / 2));
            }
        }
        const QByteArray before = fileDigest(path);

        TimerClock timers;
        ClipPlayer player(std::make_shared<PulseSoundServer>(), timers);
        QSignalSpy opened(&player, &ClipPlayer::opened);
        QSignalSpy progress(&player, &ClipPlayer::progressChanged);
        const QUuid id = QUuid::createUuid();
        QElapsedTimer clock;
        clock.start();
        player.toggle(id, path);
        QVERIFY(opened.wait(10000));
        QCOMPARE(opened.last().at(0).toBool(), plays);
        if (plays) {
            QCOMPARE(player.playingID(), id);
            QTRY_VERIFY_WITH_TIMEOUT(player.playingID().isNull(), 10000);
            QVERIFY2(clock.elapsed() >= seconds * 1000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(progress.size() >= 2); // the ring moved, then went back to 0
            QCOMPARE(player.progress(), 0.0);
        } else {
            QVERIFY(player.playingID().isNull());
        }
        QCOMPARE(fileDigest(path), before);
    }
};

QTEST_GUILESS_MAIN(TestClipPlayerSound)

#include "tst_clipplayer_sound.moc"
