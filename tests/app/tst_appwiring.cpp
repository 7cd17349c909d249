// The program's own objects, made and started in this process over private folders: what start-up
// wires together is checked through what those objects do, not through stand-ins.

#include "app/AppServices.h"
#include "app/Application.h"
#include "app/DictationStack.h"
#include "dictation/DictationController.h"
#include "dictation/FnKeyTakeover.h"
#include "dictation/HotkeyMonitor.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/KeyboardTap.h"
#include "speech/WhisperEngine.h"
#include "speechmodels/ModelManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

namespace {

QTemporaryDir* home = nullptr;

bool copyFile(const QString& from, const QString& toFolder) {
    QDir().mkpath(toFolder);
    return QFile::copy(from, toFolder + QLatin1Char('/') + QFileInfo(from).fileName());
}

/// Pastes through `inserter`, giving the clipboard back after, with `token` in the frame until it ends.
QCoro::Task<> pasteHolding(TextInserter& inserter, [[maybe_unused]] std::shared_ptr<int> token) {
    QCoro::Task<> inserting = inserter.insert(u"hello"_qs, std::nullopt, false, true);
    co_await std::move(inserting);
}

} // namespace

class TestAppWiring : public QObject {
    Q_OBJECT

    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<DictationStack> m_stack;
    QString m_modelFolder;

private slots:
    // The small model installed as an install leaves it, before anything of the program exists.
    void initTestCase() {
        const ModelManager::Model small = ModelManager::catalog().first();
        m_modelFolder = home->path() + u"/data/Talvo/Models/"_qs + small.id;
        const QString fixture = QStringLiteral(WHISPER_FIXTURE "/tiny-f32/");
        for (const char* name : {"config.json", "generation_config.json", "model.safetensors"})
            QVERIFY(copyFile(fixture + QLatin1String(name), m_modelFolder));
        QVERIFY(copyFile(fixture + u"tokenizer.json"_qs,
                         home->path() + u"/data/Talvo/Models/tokenizer/models/"_qs + small.tokenizer));
        QFile marker(m_modelFolder + u"/.complete"_qs);
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        // A desktop setting saved when an earlier run took the fn key over, still to be given back.
        QDir().mkpath(home->path() + u"/config/Talvo"_qs);
        UserDefaults(home->path() + u"/config/Talvo/Talvo.json"_qs).setValue(FnKeyTakeover::savedUsageKey, 2);

        prepareStartup();
        m_services = std::make_unique<AppServices>();
        m_stack = std::make_unique<DictationStack>(*m_services);
        m_stack->start();
    }

    // Start-up warms the engine up: it holds the installed model before any dictation asks for it.
    void engineHoldsTheModelBeforeTheFirstDictation() {
        QTRY_VERIFY_WITH_TIMEOUT(WhisperEngine::shared().isLoaded(), 60000);
        QCOMPARE(QDir(WhisperEngine::shared().loadedFolder()).canonicalPath(),
                 QDir(m_modelFolder).canonicalPath());
    }

    // The trigger setting reaches the fn-key takeover, which gives the saved desktop setting back once
    // another key is chosen, and the key monitor's grabs, on every change.
    void triggerReachesTakeoverAndGrabs() {
        const UserDefaults& defaults = UserDefaults::standard();
        Prefs& prefs = Prefs::shared();
        QCOMPARE(prefs.trigger(), TriggerKey::fn);
        QCOMPARE(defaults.storedValue(FnKeyTakeover::savedUsageKey).toInt(), 2); // still held
        QTRY_VERIFY_WITH_TIMEOUT(HotkeyMonitor::shared().isInstalled(), 10000);
        QCOMPARE(HotkeyMonitor::shared().grabs() & KeyboardTap::fnKey, unsigned(KeyboardTap::fnKey));

        prefs.setTrigger(TriggerKey::rightOption);
        QVERIFY(!defaults.storedValue(FnKeyTakeover::savedUsageKey).isValid()); // given back
        QCOMPARE(HotkeyMonitor::shared().grabs() & KeyboardTap::fnKey, 0u);

        prefs.setTrigger(TriggerKey::fn);
        QCOMPARE(HotkeyMonitor::shared().grabs() & KeyboardTap::fnKey, unsigned(KeyboardTap::fnKey));
    }

    // A setting changed in the settings (as the settings window and the tray's menu change it) reaches
    // its users' next session: the language Whisper is told, and the language model's address.
    void settingsReachTheirUsers_data() {
        QTest::addColumn<QString>("whisperLanguage");
        QTest::addColumn<QString>("told"); // empty: Whisper detects the language
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("used"); // empty: no model
        QTest::newRow("a language and a local address")
            << u"de"_qs << u"de"_qs << u"http://127.0.0.1:8080/v1/"_qs << u"http://127.0.0.1:8080/v1"_qs;
        QTest::newRow("detection and an address elsewhere")
            << u"auto"_qs << QString() << u"http://192.0.2.7:8080/v1"_qs << QString();
        QTest::newRow("back to none") << u"fr"_qs << u"fr"_qs << QString() << QString();
    }
    void settingsReachTheirUsers() {
        QFETCH(QString, whisperLanguage);
        QFETCH(QString, told);
        QFETCH(QString, endpoint);
        QFETCH(QString, used);
        m_services->prefs.setWhisperLanguage(whisperLanguage);
        QCOMPARE(m_services->speechEngines.whisperLanguage().value_or(QString()), told);
        m_services->prefs.setLocalModelEndpoint(endpoint);
        QCOMPARE(m_services->languageModel.endpoint().toString(), used);
    }

    // A change of the library asks the widgets for a refresh, which writes their statistics.
    void libraryChangesRefreshTheWidgets() {
        QSignalSpy refreshed(&m_services->widgetRefresher, &WidgetRefresher::refreshed);
        Dictation d;
        d.id = QUuid::createUuid();
        d.date = QDateTime::currentDateTimeUtc();
        d.text = d.rawText = u"one two three"_qs;
        m_services->library.addDictation(d);
        QVERIFY(m_services->widgetRefresher.isPending());
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(m_services->widgetRefresher.currentStats().totalWords, 3);
    }

    // When the classic engine serves dictations its model is loaded ahead: as soon as the choice turns to
    // it, and at start-up. A dictation then uses that load instead of its own.
    void classicEngineIsLoadedAhead() {
        QCOMPARE(m_services->speechEngines.classicDecoders.loadCount(), 0); // Whisper serves dictations
        m_services->prefs.setEngine(SpeechEngineChoice::classic);
        QVERIFY(m_services->speechEngines.classicDecoders.waitForWarmUps(std::chrono::minutes(2)));
        QCOMPARE(m_services->speechEngines.classicDecoders.freeCount(classicLiveConfig()), 1);

        // The next start of the program, with the classic engine chosen.
        m_stack.reset();
        m_services.reset();
        m_services = std::make_unique<AppServices>();
        const PocketSphinxDecoders& decoders = m_services->speechEngines.classicDecoders;
        m_stack = std::make_unique<DictationStack>(*m_services);
        QCOMPARE(decoders.loadCount(), 0);
        m_stack->start();
        QVERIFY(decoders.waitForWarmUps(std::chrono::minutes(2)));
        QCOMPARE(decoders.freeCount(classicLiveConfig()), 1);

        const std::shared_ptr<LiveTranscriber> engine =
            makeLiveTranscriber(m_services->speechEngines, m_services->prefs.engine(), u"en_US"_qs, {});
        QCoro::waitFor(engine->start(AudioFormat{16000, 1}, {}));
        engine->append(AudioBlock(AudioFormat{16000, 1}, 1600));
        QCOMPARE(QCoro::waitFor(engine->finish()), QString());
        QCOMPARE(decoders.loadCount(), 1);
    }

    // A dictation's paste still waiting to give the clipboard back when the program quits is ended with
    // the program's objects, and its coroutine freed.
    // A message's dismissal and a dictation waiting for its recogniser sleep on the program's timers, which
    // resume every pending wait when they go: nothing is left suspended at quit.
    void dictationWaitsEndWithTheProgram() {
        TimerClock& timers = m_services->timers;
        const qsizetype before = timers.pendingSleeps();
        SharedInstance<DictationController>::get().showMessage(u"Saved"_qs);
        QCOMPARE(timers.pendingSleeps(), before + 1);
    }

    void pasteInFlightEndsWithTheProgram() {
        std::weak_ptr<int> frame;
        {
            auto token = std::make_shared<int>(0);
            frame = token;
            pasteHolding(m_services->inserter, std::move(token));
        }
        QVERIFY2(!frame.expired(), "the paste waits to give the clipboard back");
        m_stack.reset();
        m_services.reset();
        QVERIFY2(frame.expired(), "the paste ended with the program");
    }

    void cleanupTestCase() {
        m_stack.reset();
        m_services.reset();
    }
};

int main(int argc, char** argv) {
    // Private folders before anything reads them: the settings and the library are the program's own.
    QTemporaryDir dir;
    home = &dir;
    qputenv("XDG_DATA_HOME", (dir.path() + u"/data"_qs).toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_qs).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestAppWiring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appwiring.moc"
