// The clip player on a stand-in output whose frames the test pulls: one clip at a time, the same
// command stops it, another clip replaces it, a clip that cannot be opened leaves everything idle, the
// end of a clip returns to idle, and the progress follows what the output played. The file is only read.

#include "FileDigest.h"
#include "fakes/Slowdown.h"
#include "HistoryRig.h"
#include "ui/gallery/FixtureLibrary.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>

#include <sys/stat.h>

using namespace talvo;
using namespace talvo::test;

namespace {

constexpr int outputBlock = 256;

/// Has the output play, `outputBlock` frames at a time with a tick after each, until `progress` reaches
/// `fraction` of a clip `seconds` long; the frames pulled, or -1 when it never did. The output plays on
/// whatever the mixer has ready, as a real one does: a mixer that a busy machine holds back gives it
/// silence, which does not count as played, so a loaded machine only takes more pulls.
qint64 playUntil(FakeSoundServer& sound, const std::function<void()>& tick, const std::function<double()>& progress,
                 double fraction, double seconds) {
    qint64 pulled = 0;
    const qint64 enough = qint64(seconds * 48000) * 20; // far more than the clip, silence and all
    QElapsedTimer waited;
    waited.start();
    while (progress() < fraction) {
        if (pulled > enough || waited.elapsed() > test::scaledMs(20000) || !sound.pull(outputBlock))
            return -1;
        pulled += outputBlock;
        tick();
        // Room for the mixer thread, as the time an output takes to play a block gives it.
        QThread::usleep(300);
    }
    return pulled;
}

struct PlayerRig {
    QTemporaryDir dir;
    ManualMonotonicClock timers;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    ClipPlayer player{sound, timers};

    QString path(const QString& name) const { return dir.path() + u'/' + name; }
    QString clip(const QString& name, double seconds) const {
        fixture::writeClip(path(name), seconds);
        return path(name);
    }
    /// Toggles and waits for the open to finish; true when the clip plays.
    bool toggleAndWait(const QUuid& id, const QString& file) {
        QSignalSpy opened(&player, &ClipPlayer::opened);
        player.toggle(id, file);
        // An open that finished at once reports before toggle() returns.
        if (opened.isEmpty() && (!player.isOpening() || !opened.wait(5000)))
            return false;
        return opened.last().at(0).toBool();
    }
    void tick() { timers.advance(ClipPlayer::tickInterval); }
};

} // namespace

class TestClipPlayer : public QObject {
    Q_OBJECT
private slots:
    void playsAndShowsProgress() {
        PlayerRig rig;
        const QString file = rig.clip(QStringLiteral("a.m4a"), 1.0);
        const QByteArray before = fileDigest(file);
        const QUuid a = QUuid::createUuid();
        QVERIFY(rig.toggleAndWait(a, file));
        QCOMPARE(rig.player.playingID(), a);
        QCOMPARE(rig.player.progress(), 0.0);
        QVERIFY(rig.sound->playbackAlive);
        // The progress shows what the output has played: 40 % once it played 40 % of the clip's sound,
        // never more than it pulled, and by at most the block that got it there.
        const qint64 pulled =
            playUntil(*rig.sound, [&] { rig.tick(); }, [&] { return rig.player.progress(); }, 0.4, 1.0);
        QVERIFY(pulled > 0);
        QVERIFY2(pulled >= qint64(0.4 * 48000), qPrintable(QString::number(pulled)));
        QVERIFY2(rig.player.progress() < 0.4 + double(outputBlock) / 48000 + 0.001,
                 qPrintable(QString::number(rig.player.progress())));
        // What was pulled is the clip's sound, not silence.
        float peak = 0;
        for (float s : rig.sound->played)
            peak = std::max(peak, std::abs(s));
        QVERIFY(peak > 0.05f);

        // The same command stops it: idle, no ring, no stream; once more starts from the beginning.
        rig.player.toggle(a, file);
        QVERIFY(rig.player.playingID().isNull());
        QCOMPARE(rig.player.progress(), 0.0);
        QVERIFY(!rig.sound->playbackAlive);
        QVERIFY(rig.toggleAndWait(a, file));
        rig.tick();
        QCOMPARE(rig.player.progress(), 0.0);
        QCOMPARE(fileDigest(file), before);
    }

    void anotherClipReplacesThePlayingOne() {
        PlayerRig rig;
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        QVERIFY(rig.toggleAndWait(a, rig.clip(QStringLiteral("a.m4a"), 1.0)));
        QVERIFY(rig.sound->pull(4800));
        rig.tick();
        QVERIFY(rig.player.progress() > 0);
        QSignalSpy playing(&rig.player, &ClipPlayer::playingIDChanged);
        QVERIFY(rig.toggleAndWait(b, rig.clip(QStringLiteral("b.m4a"), 1.0)));
        QCOMPARE(rig.player.playingID(), b);
        QCOMPARE(rig.player.progress(), 0.0);
        QCOMPARE(playing.size(), 2); // A stopped, then B
        QCOMPARE(rig.sound->playbacks, 2);
    }

    void clipsThatCannotPlay_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("no output") << "refused";
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("link to /dev/zero") << "device";
    }
    // Nothing plays and the player says so, at once; a clip that played before is stopped all the same,
    // and the next clip plays (nothing holds the player's one opening thread).
    void clipsThatCannotPlay() {
        QFETCH(QString, kind);
        PlayerRig rig;
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        QVERIFY(rig.toggleAndWait(a, rig.clip(QStringLiteral("a.m4a"), 1.0)));
        QString bad = rig.path(QStringLiteral("bad.m4a"));
        if (kind == u"random" || kind == u"empty") {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray bytes(kind == u"random" ? 64 * 1024 : 0, Qt::Uninitialized);
            QRandomGenerator generator(5);
            for (char& c : bytes)
                c = char(generator.bounded(256));
            file.write(bytes);
        } else if (kind == u"refused") {
            bad = rig.clip(QStringLiteral("good.m4a"), 1.0);
            rig.sound->refusePlayback = true;
        } else if (kind == u"pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        } else if (kind == u"device") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), bad));
        }
        const bool special = kind == u"pipe" || kind == u"device"; // reading them would never end
        const QByteArray before = special ? QByteArray() : fileDigest(bad);
        QSignalSpy failed(&rig.player, &ClipPlayer::failed);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!rig.toggleAndWait(b, bad));
        QVERIFY2(timer.elapsed() < scaledMs(2000), qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toUuid(), b);
        QVERIFY(rig.player.playingID().isNull());
        QVERIFY(!rig.player.isOpening());
        QCOMPARE(rig.player.progress(), 0.0);
        QVERIFY(!rig.sound->playbackAlive);
        if (!special)
            QCOMPARE(fileDigest(bad), before);
        QCOMPARE(QFile::exists(bad), kind != u"missing");

        rig.sound->refusePlayback = false;
        QVERIFY(rig.toggleAndWait(a, rig.clip(QStringLiteral("after.m4a"), 1.0)));
        QCOMPARE(rig.player.playingID(), a);
    }

    // The sound output lost while the clip plays: it stops, and the player says so.
    void outputLostWhilePlaying() {
        PlayerRig rig;
        const QUuid a = QUuid::createUuid();
        QVERIFY(rig.toggleAndWait(a, rig.clip(QStringLiteral("a.m4a"), 1.0)));
        QSignalSpy failed(&rig.player, &ClipPlayer::failed);
        rig.sound->failPlayback();
        rig.tick();
        QVERIFY(rig.player.playingID().isNull());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toUuid(), a);
    }

    // A clip that plays to its end returns to idle by itself. The clip is mixed on a thread of its own,
    // which a loaded machine may hold back: a pull that finds nothing mixed yet gets silence, which does
    // not count as played. So the output pulls, as a real one would, until the clip's whole sound has
    // been played, however many pulls that takes.
    void endOfClipReturnsToIdle() {
        PlayerRig rig;
        const QUuid a = QUuid::createUuid();
        QVERIFY(rig.toggleAndWait(a, rig.clip(QStringLiteral("a.m4a"), 0.5)));
        int pulls = 0;
        // True once idle; the macro asks once more after that.
        const auto pullAndTick = [&] {
            if (rig.player.playingID().isNull())
                return true;
            if (!rig.sound->pull(4800))
                return false;
            ++pulls;
            rig.tick();
            return rig.player.playingID().isNull();
        };
        QTRY_VERIFY_WITH_TIMEOUT(pullAndTick(), test::scaledMs(10000));
        // A 0.5 s clip is 24000 frames: the end is not found before they were all pulled.
        QVERIFY2(pulls >= 5, qPrintable(QString::number(pulls)));
        QCOMPARE(rig.player.progress(), 0.0);
        QVERIFY(!rig.sound->playbackAlive);
    }

    // Stopping while the clip still opens: it never plays, and its stream does not outlive the open. The
    // open is held at the output until the clip was stopped (a fast open could otherwise be done before
    // the stop comes).
    void stopWhileOpening() {
        std::atomic<bool> held{true};
        PlayerRig rig;
        const auto release = qScopeGuard([&] { held = false; }); // before the player waits for its open
        const QUuid a = QUuid::createUuid();
        const QString file = rig.clip(QStringLiteral("a.m4a"), 1.0);
        rig.sound->beforePlay = [&held] {
            while (held)
                QThread::msleep(1);
        };
        rig.player.toggle(a, file);
        QVERIFY(rig.player.isOpening());
        rig.player.toggle(a, file);
        QVERIFY(!rig.player.isOpening());
        held = false;
        QTRY_COMPARE(rig.sound->playbacks, 1);
        QTRY_VERIFY(!rig.sound->playbackAlive);
        QTest::qWait(50);
        QVERIFY(rig.player.playingID().isNull());
    }

    // A clip of length 0 plays without a moving ring, and ends.
    void clipOfLengthZero() {
        PlayerRig rig;
        const QString file = rig.clip(QStringLiteral("zero.m4a"), 0);
        QSignalSpy progress(&rig.player, &ClipPlayer::progressChanged);
        const bool played = rig.toggleAndWait(QUuid::createUuid(), file);
        if (played) {
            rig.sound->pull(4800);
            rig.tick();
        }
        QVERIFY(rig.player.playingID().isNull());
        QCOMPARE(progress.size(), 0);
    }

    // The model: the playing row alone carries the progress, and only that row is told.
    void playingRowInTheModel() {
        HistoryRig rig;
        Dictation a{QUuid::createUuid(), rig.fx.clock.now(), u"a"_qs, u"a"_qs, std::nullopt, std::nullopt, 1, u"a.m4a"_qs};
        Dictation b{QUuid::createUuid(), rig.fx.clock.now().addSecs(-5), u"b"_qs, u"b"_qs, std::nullopt, std::nullopt, 1, std::nullopt};
        QDir().mkpath(rig.fx.path(u"Dictations"_qs));
        fixture::writeClip(rig.clipPath(u"a.m4a"_qs), 1.0);
        rig.open({a, b});
        HistoryModel& m = *rig.model;
        QSignalSpy opened(&rig.player, &ClipPlayer::opened);
        m.togglePlayback(0);
        QVERIFY(opened.wait(5000));
        QVERIFY(m.data(m.index(0), HistoryModel::PlayingRole).toBool());
        QVERIFY(!m.data(m.index(1), HistoryModel::PlayingRole).toBool());
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        const qint64 pulled = playUntil(
            *rig.sound, [&] { rig.timers.advance(ClipPlayer::tickInterval); },
            [&] { return m.data(m.index(0), HistoryModel::ProgressRole).toDouble(); }, 0.4, 1.0);
        QVERIFY(pulled > 0);
        QVERIFY(!changed.isEmpty());
        for (const auto& args : changed) {
            QCOMPARE(args[0].toModelIndex().row(), 0);
            QCOMPARE(args[1].toModelIndex().row(), 0);
        }
        QCOMPARE(m.data(m.index(1), HistoryModel::ProgressRole).toDouble(), 0.0);
        // A new dictation moves the playing row; the clip plays on.
        rig.library->addDictation(Dictation{QUuid::createUuid(), rig.fx.clock.now().addSecs(5), u"c"_qs, u"c"_qs,
                                            std::nullopt, std::nullopt, 1, std::nullopt});
        QCOMPARE(rig.player.playingID(), a.id);
        QVERIFY(m.data(m.index(1), HistoryModel::PlayingRole).toBool());
        // Deleting the dictation does not stop its clip.
        m.remove(1);
        QCOMPARE(rig.player.playingID(), a.id);
    }

    // The history page says when a dictation's clip cannot be played (an empty file here), instead of
    // a play button that does nothing.
    void unplayableClipIsToldInTheToast() {
        HistoryRig rig;
        Dictation a{QUuid::createUuid(), rig.fx.clock.now(), u"a"_qs, u"a"_qs, std::nullopt, std::nullopt, 1, u"a.m4a"_qs};
        QDir().mkpath(rig.fx.path(u"Dictations"_qs));
        QFile empty(rig.clipPath(u"a.m4a"_qs));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        rig.open({a});
        HistoryModel& m = *rig.model;
        QVERIFY(m.data(m.index(0), HistoryModel::HasAudioRole).toBool());
        QSignalSpy opened(&rig.player, &ClipPlayer::opened);
        m.togglePlayback(0);
        QVERIFY(opened.wait(test::scaledMs(5000)));
        QVERIFY(!m.data(m.index(0), HistoryModel::PlayingRole).toBool());
        QCOMPARE(rig.toast.message(), u"This recording can't be played"_qs);
    }
};

QTEST_GUILESS_MAIN(TestClipPlayer)

#include "tst_clipplayer.moc"
