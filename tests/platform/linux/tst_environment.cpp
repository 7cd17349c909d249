// Proves the test environment that desktop tests rely on: an X server with a window manager, the
// session and accessibility buses, and a sound server whose default source hears what is played into it.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        p.kill();
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// Root mean square of signed 16-bit little-endian samples.
double rms(const QByteArray& pcm) {
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    if (n == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / n) / 32768.0;
}

// Records the default source for as long as `during` runs (or for `seconds` when it is empty).
QByteArray recordDefaultSource(const std::function<void()>& during, int seconds = 0) {
    QProcess rec;
    rec.start("parec", {"--latency-msec=20", "--format=s16le", "--rate=16000", "--channels=1",
                        "--device=@DEFAULT_SOURCE@", "--raw"});
    if (!rec.waitForStarted(5000))
        return {};
    QTest::qWait(300);
    rec.readAllStandardOutput(); // drop what came before the window we measure
    if (during)
        during();
    else
        QTest::qWait(seconds * 1000);
    QTest::qWait(200);
    const QByteArray data = rec.readAllStandardOutput();
    rec.terminate();
    rec.waitForFinished(3000);
    return data;
}

} // namespace

class TestEnvironment : public QObject {
    Q_OBJECT
private slots:
    void xServerIsReachable() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "no DISPLAY: run under scripts/test-env");
        int code = -1;
        const QByteArray info = run("xdpyinfo", {}, &code);
        QCOMPARE(code, 0);
        QVERIFY(info.contains("XInputExtension"));
        QVERIFY(info.contains("XTEST"));
        // The window manager announces itself, which EWMH's active-window property needs.
        const QByteArray wm = run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, &code);
        QCOMPARE(code, 0);
        QVERIFY2(wm.contains("window id"), wm.constData());
    }

    void sessionBusAndAccessibilityBus() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered("org.a11y.Bus").value(), 5000);
    }

    void defaultSourceHearsSpeech() {
        QTemporaryDir dir;
        const QString wav = dir.filePath("speech.wav");
        int code = -1;
        run("espeak-ng", {"-v", "en-us", "-s", "150", "-w", wav, "hello world, this is a test"}, &code);
        QCOMPARE(code, 0);

        const QByteArray silence = recordDefaultSource({}, 1);
        const QByteArray speech = recordDefaultSource([&] {
            int playCode = -1;
            run("paplay", {"--latency-msec=20", "--device=micfeed", wav}, &playCode);
            QCOMPARE(playCode, 0);
        });
        QVERIFY2(silence.size() > 16000, "the default source delivered no audio");
        QVERIFY2(speech.size() > 2 * 16000, "the default source delivered too little audio");
        const double quiet = rms(silence), loud = rms(speech);
        QVERIFY2(quiet < 0.001, qPrintable(QString("silence has energy %1").arg(quiet)));
        QVERIFY2(loud > 0.02, qPrintable(QString("speech has energy %1 only").arg(loud)));
    }

    void networkIsLoopbackOnly() {
        if (qEnvironmentVariableIsSet("TALVO_TEST_ENV_NO_NETNS"))
            QSKIP("this machine allows no network namespace");
        const QByteArray links = run("ip", {"-o", "link"});
        QCOMPARE(links.count('\n'), 1);
        QVERIFY(links.contains(" lo:"));
    }
};

QTEST_GUILESS_MAIN(TestEnvironment)
#include "tst_environment.moc"
