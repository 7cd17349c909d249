/*
 * Runs the model manager against a fake hub on this machine and checks what ends up on disk, in
 * the stored settings and in the published states. A typical test prepares a Models folder, tells
 * the hub what to answer, creates a manager, starts an install and waits until its task is gone.
 * The manager, hub, settings and engine are shared members that init() and cleanup() renew around
 * each run. Stored values, marker files and hub answers have to be in place before the step that
 * reads them, and transfers advance only while the event loop runs. The last two tests need no
 * manager and check how listed paths and listing bodies are accepted or refused.
 */
#include "speechmodels/FileDownloader.h"
#include "speechmodels/ModelEngine.h"
#include "speechmodels/ModelManager.h"
#include "speechmodels/RemoteFile.h"
#include "fakes/FakeHub.h"
#include "fakes/HubPaths.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace talvo;
using talvo::testing::FakeHub;
using talvo::testing::fileTarget;
using talvo::testing::listingTarget;
using talvo::testing::tokenizerTarget;
using namespace std::chrono_literals;
using Model = ModelManager::Model;
using State = ModelManager::State;

namespace {

// Counts the calls the manager makes to the engine, so tests can wait for an unload or a prewarm
// without loading a real model.
class FakeEngine : public ModelEngine {
public:
    void unload() override { ++unloads; }
    // The unreachable co_return is what makes this a coroutine. Without it the exception would
    // leave the call directly; with it the exception is kept in the returned task and surfaces
    // where that task is awaited. The counter goes up before the throw, so a failed load is still
    // counted.
    QCoro::Task<> ensureLoaded() override {
        ++loads;
        throw std::runtime_error("no weights"); // a failing prewarm must be ignored
        co_return;
    }
    int unloads = 0;
    int loads = 0;
};

// Relies on the catalogue's order, small model first and large one last. The catalogue() test pins
// both ends, so reordering the catalogue shows up there.
const Model& small() {
    return ModelManager::catalog().first();
}
const Model& large() {
    return ModelManager::catalog().last();
}

// Returns a marker text when the file cannot be opened, so a missing file cannot pass for an empty
// one in a comparison.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, so tests can name a nested path directly. Empty bytes also
// succeed, since 0 written equals size 0; that is how the .complete markers are made.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every path under `folder`, relative to it, sorted.
QStringList tree(const QString& folder) {
    // Folders are listed as entries of their own, and hidden entries are included because the
    // .complete marker starts with a dot.
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(folder).relativeFilePath(it.next()));
    // QDirIterator promises no order, so without sorting the comparisons with fixed lists would
    // depend on the file system.
    paths.sort();
    return paths;
}


// The two small bodies differ in length, 13 and 18 bytes, so with the weights a fully listed model
// adds up to 300,031 bytes.
const QByteArray configBody = R"({"d_model":8})";
const QByteArray generationBody = R"({"max_length":448})";
// Larger than each point where a test interrupts the transfer (1,000, 50,000 and 100,000 bytes),
// so those tests stop inside this file and not after it.
constexpr qint64 weightsSize = 300'000;

} // namespace

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so rows
// share no files, settings or hub answers. A slot named with the suffix _data supplies the rows
// that the slot of the same name fetches.
class TestModelManager : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeHub> m_hub;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<Prefs> m_prefs;
    FakeEngine m_engine;
    // Declared after the folder, hub, settings and engine it is built from, so it is also
    // destroyed before them.
    std::unique_ptr<ModelManager> m_manager;

    QString modelsFolder() const { return m_dir->filePath(u"Models"_qs); }

    // Creates a manager over the current folder and settings, which is also how a test plays a new
    // launch of the app. Whatever the manager should find at creation has to be written before
    // this call. References returned by an earlier call are dangling afterwards.
    ModelManager& makeManager() {
        // The old manager has to go first: make_unique runs before the assignment, so without this
        // reset two managers would briefly share one folder, one settings object and one engine.
        m_manager.reset();
        m_manager = std::make_unique<ModelManager>(modelsFolder(), *m_prefs, m_hub->baseUrl(), &m_engine);
        // Well below the 15 seconds finish() waits, so a silent transfer ends as a failed install
        // before the wait gives up.
        m_manager->setStallTimeout(2s);
        return *m_manager;
    }

    // An installed model whose files say "old".
    void installOld(const Model& model) {
        // The marker file is what makes the folder count as installed. No weights are written, so
        // a later listing of the folder tells at once whether it is still the old install.
        const QString folder = modelsFolder() + u"/"_qs + model.id;
        QVERIFY(writeFile(folder + u"/config.json"_qs, "old"));
        QVERIFY(writeFile(folder + u"/.complete"_qs, {}));
    }

    // The hub's listing and files of a model, as the public hub lays a model repository out: folders,
    // other weight formats, and sizes unless left out.
    void serve(const Model& model, bool withSizes = true) {
        // A size of -1 stands for a listing entry without a size.
        const auto size = [&](qint64 n) { return withSizes ? n : -1; };
        // The ONNX and pytorch_model.bin entries are listed but get no answer of their own below,
        // since an install is expected to pass over them.
        m_hub->setFile(
            listingTarget(model),
            FakeHub::listing(
                {FakeHub::entry(u"directory"_qs, u"onnx"_qs),
                 FakeHub::entry(u"file"_qs, u"config.json"_qs, size(configBody.size())),
                 FakeHub::entry(u"file"_qs, u"onnx/encoder.onnx"_qs, size(99)),
                 FakeHub::entry(u"file"_qs, u"generation_config.json"_qs, size(generationBody.size())),
                 FakeHub::entry(u"file"_qs, u"model.safetensors"_qs, size(weightsSize)),
                 FakeHub::entry(u"file"_qs, u"pytorch_model.bin"_qs, size(77))}));
        m_hub->setFile(fileTarget(model, u"config.json"_qs), configBody);
        m_hub->setFile(fileTarget(model, u"generation_config.json"_qs), generationBody);
        // The weights are generated by the hub to the requested length, so no test has to hold or
        // compare their content, only the size.
        auto weights = FakeHub::Response::answer(200);
        weights.generatedSize = weightsSize;
        m_hub->setResponse(fileTarget(model, u"model.safetensors"_qs), weights);
        m_hub->setFile(tokenizerTarget(model, u"tokenizer.json"_qs), "new tokenizer");
        m_hub->setFile(tokenizerTarget(model, u"tokenizer_config.json"_qs), "new tokenizer config");
    }

    // Waits for the model's install to end and returns its final state.
    State finish(const Model& model) {
        // The QTRY macro contains a plain return, which a function returning State cannot hold, so
        // it sits in a lambda with no result. After a timeout the lambda returns, the test is
        // already marked failed, and the state is still read.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!m_manager->tasks().contains(model.id), 15000); }();
        return m_manager->state(model);
    }

    // Every state the model passes through, from now on.
    void recordStates(const Model& model) {
        // The list is shared by the connected lambda and m_recorded, so it stays valid for the
        // test after this function returns. Call this after makeManager(), because the connection
        // belongs to the current manager, and before downloadModel(), or the first state is
        // missed.
        auto states = std::make_shared<QList<State>>();
        connect(m_manager.get(), &ModelManager::statesChanged, this, [this, states, id = model.id] {
            // A model without an entry in the map counts as not installed, so its removal is
            // recorded as a state too.
            states->append(m_manager->states().value(id, State::notInstalled()));
        });
        m_recorded = states;
    }

    // A model file that the hub holds open after `sent` bytes, until the client gives up.
    void stallWeights(const Model& model, qint64 sent) {
        // Replaces the answer that serve() set for the same file, so it has to be called after
        // serve().
        auto weights = FakeHub::Response::answer(200);
        weights.generatedSize = weightsSize;
        weights.sendBytes = sent;
        weights.then = FakeHub::Response::Then::stall;
        m_hub->setResponse(fileTarget(model, u"model.safetensors"_qs), weights);
    }
    std::shared_ptr<QList<State>> m_recorded;

    bool noLeftovers() const {
        // Looks at the folders directly inside Models, hidden ones included, for names of staging
        // folders and of replaced installs. A Models folder that does not exist gives an empty
        // list and passes.
        const QStringList entries =
            QDir(modelsFolder()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        return std::none_of(entries.begin(), entries.end(), [](const QString& e) {
            return e.contains(u".partial-"_qs) || e.contains(u".old-"_qs);
        });
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_hub = std::make_unique<FakeHub>();
        // The old Prefs holds on to the old UserDefaults, so it is dropped before that object is
        // replaced below.
        m_prefs.reset();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(u"Talvo.json"_qs));
        m_prefs = std::make_unique<Prefs>(*m_defaults, u"en_US"_qs);
        // Assigning a fresh engine sets both counters back to 0 while the object keeps its
        // address.
        m_engine = FakeEngine();
        m_recorded.reset();
    }
    void cleanup() {
        // The manager goes before the hub, so a transfer still running is cancelled while its
        // server is alive.
        m_manager.reset();
        m_hub.reset();
    }

    void catalogue() {
        const QList<Model>& models = ModelManager::catalog();
        QCOMPARE(models.size(), 2);
        QCOMPARE(small().id, u"openai_whisper-small_216MB"_qs);
        QCOMPARE(small().name, u"Whisper Small"_qs);
        QCOMPARE(small().size, u"967 MB"_qs);
        QCOMPARE(small().detail, u"Fast and light. Good for clear English and major languages."_qs);
        QCOMPARE(small().tokenizer, u"openai/whisper-small"_qs);
        QCOMPARE(small().repository, u"openai/whisper-small"_qs);
        QCOMPARE(large().id, u"openai_whisper-large-v3-v20240930_turbo_632MB"_qs);
        QCOMPARE(large().name, u"Whisper Large v3 Turbo"_qs);
        QCOMPARE(large().size, u"1.6 GB"_qs);
        QCOMPARE(large().detail,
                 u"Best accuracy in 99 languages, including accents, Hindi and Hinglish. Recommended."_qs);
        QCOMPARE(large().tokenizer, u"openai/whisper-large-v3"_qs);
        QCOMPARE(large().repository, u"openai/whisper-large-v3-turbo"_qs);
        QCOMPARE(ModelManager::defaultHubBase().scheme(), u"https"_qs);

        ModelManager& manager = makeManager();
        QCOMPARE(manager.modelFolder(small().id), modelsFolder() + u"/openai_whisper-small_216MB"_qs);
        QCOMPARE(manager.tokenizerFolder(), modelsFolder() + u"/tokenizer"_qs);
        // An id that would lead out of the Models folder gives an empty path instead of a joined
        // one.
        QCOMPARE(manager.modelFolder(u"../elsewhere"_qs), QString());
    }

    // Which model creation selects, and what it stores under "whisperModel" (empty: removed).
    void selectionAtCreation_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("selected");
        const QString s = small().id, l = large().id;
        // An empty last column means that no model is selected and that nothing is stored.
        QTest::newRow("nothing installed") << QString() << QStringList{} << QString();
        // With no stored choice the large model wins although the small one comes first in the
        // catalogue.
        QTest::newRow("both installed, none stored: the large one") << QString() << QStringList{s, l} << l;
        QTest::newRow("stored small wins over large") << s << QStringList{s, l} << s;
        // A stored id counts only while its folder has the marker. Here small is stored but only
        // large is installed, so large is selected and written back.
        QTest::newRow("stored lost its marker: large") << s << QStringList{l} << l;
        QTest::newRow("stored lost its marker: small") << l << QStringList{s} << s;
        QTest::newRow("stored lost its marker, nothing else") << l << QStringList{} << QString();
        QTest::newRow("stored id outside the catalogue")
            << u"custom"_qs << QStringList{u"custom"_qs, l} << u"custom"_qs;
        // The marker does exist at that place, so the row fails if the id is joined to the folder
        // without checking it.
        QTest::newRow("stored path leaving the folder")
            << u"../outside"_qs << QStringList{u"../outside"_qs} << QString();
        // Here too the marker exists, but an id with a slash in it is not taken as a model, and
        // the installed small one is chosen instead.
        QTest::newRow("stored nested path") << u"tokenizer/x"_qs << QStringList{u"tokenizer/x"_qs, s} << s;
    }
    void selectionAtCreation() {
        QFETCH(QString, stored);
        QFETCH(QStringList, installed);
        QFETCH(QString, selected);
        if (!stored.isEmpty())
            m_defaults->setValue(u"whisperModel"_qs, stored);
        // The row with ../outside reaches its marker by way of this folder, so it has to exist
        // before the markers are written.
        QVERIFY(QDir().mkpath(modelsFolder()));
        for (const QString& id : installed)
            QVERIFY(writeFile(modelsFolder() + u"/"_qs + id + u"/.complete"_qs, {}));

        ModelManager& manager = makeManager();
        // A missing value is turned into an empty string here and below, so one column covers the
        // selection, the stored setting and the first installed model.
        QCOMPARE(manager.selectedID().value_or(QString()), selected);
        QCOMPARE(m_defaults->string(u"whisperModel"_qs).value_or(QString()), selected);
        QCOMPARE(manager.firstInstalledModelID().value_or(QString()), selected);
        for (const Model& model : ModelManager::catalog())
            QCOMPARE(manager.state(model),
                     installed.contains(model.id) ? State::installed() : State::notInstalled());
        // Only catalogue models count here, so the expected value leaves out ids such as "custom".
        QCOMPARE(manager.hasInstalledModel(),
                 installed.contains(small().id) || installed.contains(large().id));
        // Creation leads to an unload in each row, even with nothing selected. The check waits
        // because the call may come only once the event loop runs.
        QTRY_VERIFY(m_engine.unloads >= 1);
    }

    void installDownloadsWhatTheEngineNeeds() {
        serve(small());
        ModelManager& manager = makeManager();
        QSignalSpy selection(&manager, &ModelManager::selectedIDChanged);
        recordStates(small());
        manager.downloadModel(small());
        // No event has been processed since downloadModel(), so this shows that the state changes
        // within the call itself and not when the first byte arrives.
        QCOMPARE(manager.state(small()), State::downloading(0));
        QVERIFY(manager.isDownloadingAny());

        QCOMPARE(finish(small()), State::installed());
        QVERIFY(!manager.isDownloadingAny());
        const QString folder = manager.modelFolder(small().id);
        // The complete listing of the folder also proves that neither the ONNX file nor its folder
        // was created.
        QCOMPARE(tree(folder), (QStringList{u".complete"_qs, u"config.json"_qs, u"generation_config.json"_qs,
                                            u"model.safetensors"_qs}));
        QCOMPARE(readFile(folder + u"/config.json"_qs), configBody);
        QCOMPARE(QFileInfo(folder + u"/model.safetensors"_qs).size(), weightsSize);
        const QString tokenizer = manager.tokenizerFolder() + u"/models/openai/whisper-small"_qs;
        QCOMPARE(readFile(tokenizer + u"/tokenizer.json"_qs), QByteArray("new tokenizer"));
        QCOMPARE(readFile(tokenizer + u"/tokenizer_config.json"_qs), QByteArray("new tokenizer config"));
        // Compares the whole request log, order included: the listing, the three model files in
        // listed order, then the two tokenizer files. One extra or repeated request fails the
        // test.
        QCOMPARE(m_hub->requests(),
                 (QStringList{listingTarget(small()), fileTarget(small(), u"config.json"_qs),
                              fileTarget(small(), u"generation_config.json"_qs),
                              fileTarget(small(), u"model.safetensors"_qs),
                              tokenizerTarget(small(), u"tokenizer.json"_qs),
                              tokenizerTarget(small(), u"tokenizer_config.json"_qs)}));
        QVERIFY(noLeftovers());

        // Progress by bytes: growing, at most 0.99 while files arrive, 1.0 at the end, then installed.
        const QList<State> states = *m_recorded;
        // Three is the least the checks below need: one progress state, the final 1.0 and
        // installed.
        QVERIFY(states.size() >= 3);
        QCOMPARE(states.last(), State::installed());
        QCOMPARE(states[states.size() - 2], State::downloading(1.0));
        double last = 0;
        // The bound leaves out the last two states, already checked above. With five states, for
        // example, the loop covers indexes 0 to 2.
        for (qsizetype i = 0; i + 2 < states.size(); ++i) {
            QCOMPARE(states[i].kind(), State::Case::downloading);
            QVERIFY(states[i].progress() >= last && states[i].progress() <= 0.99);
            last = states[i].progress();
        }
        // The weights are nearly all of the 300,031 bytes, so passing one half shows that progress
        // moves during that file and not only between files.
        QVERIFY(last > 0.5);

        QCOMPARE(manager.selectedID(), small().id);
        // Nothing was selected before, so the finished install selects its model, and that is
        // announced once.
        QCOMPARE(selection.count(), 1);
        // The prewarm throws in the fake engine. The install still counts as a success, which is
        // the point of waiting for this call after the state checks.
        QTRY_COMPARE(m_engine.loads, 1);
    }

    void progressWithoutListedSizes() {
        serve(large(), false);
        ModelManager& manager = makeManager();
        recordStates(large());
        manager.downloadModel(large());
        QCOMPARE(finish(large()), State::installed());
        const QList<State> states = *m_recorded;
        // Without sizes there is no total to divide by, so no fractions appear: progress goes from
        // 0 straight to 0.99, then 1.0. The exact list also rules out repeated signals.
        QCOMPARE(states, (QList<State>{State::downloading(0), State::downloading(0.99),
                                       State::downloading(1.0), State::installed()}));
    }

    // Each failing install ends with its message and leaves the model installed before as it was.
    void failedReinstallKeepsInstalledModel_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("listing of folders only") << u"folders"_qs << u"Couldn't find the model files."_qs;
        QTest::newRow("listing of other weight formats only")
            << u"otherFormats"_qs << u"Couldn't find the model files."_qs;
        QTest::newRow("listing not JSON")
            << u"notJson"_qs << u"The data couldn't be read because it isn't in the correct format."_qs;
        // The 404 answer carries a JSON object where a listing is an array, so the user sees the
        // decoding message. A 404 on a model or tokenizer file, as in the next two rows, is
        // reported with its status instead.
        QTest::newRow("hub error page")
            << u"errorPage"_qs << u"The data couldn't be read because it isn't in the correct format."_qs;
        QTest::newRow("second file 404") << u"secondMissing"_qs << u"Download failed: server answered 404"_qs;
        QTest::newRow("tokenizer 404")
            << u"tokenizerMissing"_qs << u"Download failed: server answered 404"_qs;
        QTest::newRow("connection closed") << u"closed"_qs << u"The network connection was lost."_qs;
        QTest::newRow("transfer stalls") << u"stall"_qs << u"The request timed out."_qs;
        // The hub delivers 1,000 bytes where the listing promised 300,000, so only the comparison
        // with the listed size can notice it.
        QTest::newRow("size disagrees with listing")
            << u"short"_qs << u"Download failed: model.safetensors arrived with 1000 of 300000 bytes"_qs;
        QTest::newRow("path climbing out")
            << u"climb"_qs << u"Download failed: the model list names a file outside the model folder"_qs;
        QTest::newRow("absolute path")
            << u"absolute"_qs << u"Download failed: the model list names a file outside the model folder"_qs;
        // This text and the one in the next row are the operating system's own error descriptions,
        // passed through to the user.
        QTest::newRow("disk refuses the write") << u"fileTooLarge"_qs << u"File too large"_qs;
        QTest::newRow("marker cannot be written") << u"marker"_qs << u"Is a directory"_qs;
    }
    void failedReinstallKeepsInstalledModel() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        installOld(small());
        const QString tokenizer =
            m_dir->filePath(u"Models/tokenizer/models/openai/whisper-small/tokenizer.json"_qs);
        QVERIFY(writeFile(tokenizer, "old tokenizer"));
        // Starts from a hub where the install would succeed. The branch for the row then replaces
        // a single answer or the listing, so nothing else can cause the failure.
        serve(small());
        const QString listing = listingTarget(small());
        auto weights = FakeHub::Response::answer(200);
        weights.generatedSize = weightsSize;
        if (failure == u"folders")
            m_hub->setFile(listing, FakeHub::listing({FakeHub::entry(u"directory"_qs, u"onnx"_qs)}));
        else if (failure == u"otherFormats")
            m_hub->setFile(listing,
                           FakeHub::listing({FakeHub::entry(u"file"_qs, u"pytorch_model.bin"_qs, 5)}));
        else if (failure == u"notJson")
            m_hub->setFile(listing, "<html>busy</html>");
        else if (failure == u"errorPage")
            m_hub->setResponse(listing,
                               FakeHub::Response::answer(404, R"({"error":"Repository not found"})"));
        else if (failure == u"secondMissing")
            m_hub->setResponse(fileTarget(small(), u"generation_config.json"_qs),
                               FakeHub::Response::answer(404));
        else if (failure == u"tokenizerMissing")
            m_hub->setResponse(tokenizerTarget(small(), u"tokenizer.json"_qs),
                               FakeHub::Response::answer(404));
        else if (failure == u"closed" || failure == u"stall") {
            // Both rows send the same 1,000 bytes. Closing the connection gives a network error at
            // once, while stalling leaves it open until the stall timeout ends the install.
            weights.sendBytes = 1000;
            weights.then =
                failure == u"closed" ? FakeHub::Response::Then::close : FakeHub::Response::Then::stall;
            m_hub->setResponse(fileTarget(small(), u"model.safetensors"_qs), weights);
        } else if (failure == u"short") {
            weights.generatedSize = 1000;
            m_hub->setResponse(fileTarget(small(), u"model.safetensors"_qs), weights);
        } else if (failure == u"marker") {
            // Just before the last file completes, a folder takes the marker's name in the staging folder.
            auto last = FakeHub::Response::answer(200, "new tokenizer config");
            // The staging folder's full name is not known to the test, so the hook finds it by
            // pattern while the download is in progress. A folder called .complete then makes
            // opening the marker file for writing fail.
            last.beforeLastByte = [folder = modelsFolder()] {
                const QDir models(folder);
                for (const QString& staging :
                     models.entryList({u"*.partial-*"_qs}, QDir::Dirs | QDir::Hidden))
                    QDir(models.filePath(staging)).mkdir(u".complete"_qs);
            };
            m_hub->setResponse(tokenizerTarget(small(), u"tokenizer_config.json"_qs), last);
        } else if (failure == u"climb" || failure == u"absolute") {
            const QString path =
                failure == u"climb" ? u"../../../escaped.json"_qs : m_dir->filePath(u"escaped.json"_qs);
            m_hub->setFile(listing, FakeHub::listing({FakeHub::entry(u"file"_qs, u"config.json"_qs),
                                                      FakeHub::entry(u"file"_qs, path, 3)}));
            // The file is really served, so the install has to fail because of the path and not
            // because the hub has no such file.
            m_hub->setFile(fileTarget(small(), path), "bad");
        }

        ModelManager& manager = makeManager();
        // Replaces the 2 seconds from makeManager(), so the stall row ends quickly.
        manager.setStallTimeout(300ms);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with an error instead, and that error is what the row
        // tests.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (failure == u"fileTooLarge") {
            rlimit limited = saved;
            // Lies between the small files and the 300,000 bytes of weights, so the write fails
            // partway through the weights. Only the soft limit is lowered, which lets the process
            // raise it again afterwards.
            limited.rlim_cur = 100'000;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        manager.downloadModel(small());
        const State ended = finish(small());
        // The limit holds for the whole process, so it is lifted before the comparisons, which
        // return from the test at the first mismatch.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(ended.message(), message);
        QCOMPARE(ended, State::failed(message));
        // The failed state describes the last attempt, while isInstalled() still reports the
        // earlier install, so the two can disagree here.
        QVERIFY(manager.isInstalled(small()));
        QCOMPARE(manager.firstInstalledModelID(), small().id);
        // Only the two old files may be there. A generation_config.json would mean that downloaded
        // files went into the installed folder before the install was complete.
        QCOMPARE(tree(manager.modelFolder(small().id)), (QStringList{u".complete"_qs, u"config.json"_qs}));
        QCOMPARE(readFile(manager.modelFolder(small().id) + u"/config.json"_qs), QByteArray("old"));
        QVERIFY(noLeftovers());
        QVERIFY(!QFileInfo::exists(m_dir->filePath(u"escaped.json"_qs)));
        QVERIFY(!m_hub->requests().contains(fileTarget(small(), u"pytorch_model.bin"_qs)));
        // Every failure but the marker's comes before the tokenizer files or at the first of them.
        QCOMPARE(readFile(tokenizer),
                 failure == u"marker" ? QByteArray("new tokenizer") : QByteArray("old tokenizer"));
    }

    // Cancelling mid-transfer stops the transfer, leaves no partial file and ends not installed, or
    // installed when a complete earlier install is there: a re-install works beside it.
    void cancelDuringTransfer_data() {
        QTest::addColumn<bool>("installedBefore");
        QTest::newRow("first install") << false;
        QTest::newRow("re-install") << true;
    }
    void cancelDuringTransfer() {
        QFETCH(bool, installedBefore);
        if (installedBefore)
            installOld(small());
        serve(small());
        // At most 100,000 of 300,031 bytes arrive, about 0.33, so the wait for more than 0.1 below
        // ends inside the weights and the install cannot finish first.
        stallWeights(small(), 100'000);
        ModelManager& manager = makeManager();
        manager.downloadModel(small());
        QTRY_VERIFY(manager.state(small()).progress() > 0.1);

        manager.cancelDownload(small());
        const State expected = installedBefore ? State::installed() : State::notInstalled();
        // Checked without running the event loop, so cancelDownload() has to set the final state
        // and drop the task before it returns.
        QCOMPARE(manager.state(small()), expected);
        QVERIFY(manager.tasks().isEmpty());
        // The hub learns of the closed connection only through the event loop, hence the wait.
        QTRY_COMPARE(m_hub->droppedByClient(), 1);
        QTRY_VERIFY(noLeftovers());
        QCOMPARE(manager.isInstalled(small()), installedBefore);
        if (installedBefore)
            QCOMPARE(tree(manager.modelFolder(small().id)),
                     (QStringList{u".complete"_qs, u"config.json"_qs}));
        else
            QVERIFY(!QFileInfo::exists(manager.modelFolder(small().id)));
        // A report still in flight when the cancel came does not bring the download back.
        manager.reportProgress(0.5, small());
        // Delivers whatever the late report may have queued. Without it the next check could pass
        // simply because the report had not arrived yet.
        QCoreApplication::processEvents();
        QCOMPARE(manager.state(small()), expected);
        // The tokenizer files come after the weights, so none may exist yet. The first half
        // matters because an empty path would also count as not existing.
        QVERIFY(!manager.tokenizerFolder().isEmpty() && !QFileInfo::exists(manager.tokenizerFolder()));
    }

    // The cancel lands just before the first file's last byte: the next file is never started.
    void cancelBetweenFiles() {
        serve(small());
        ModelManager* manager = &makeManager();
        auto config = FakeHub::Response::answer(200, configBody);
        std::shared_ptr<ModelManager::InstallTask> task;
        // Captured by reference because the task exists only after downloadModel(). The hub calls
        // this while finish() runs the event loop, and by then the variable is set.
        config.beforeLastByte = [&task] { task->cancel(); };
        m_hub->setResponse(fileTarget(small(), u"config.json"_qs), config);
        manager->downloadModel(small());
        task = manager->tasks().value(small().id);
        QVERIFY(task);

        QCOMPARE(finish(small()), State::notInstalled());
        // Shows that the cancel came during the first file. Without this check an install that
        // never started would pass as well.
        QVERIFY(m_hub->requests().contains(fileTarget(small(), u"config.json"_qs)));
        QCOMPARE(m_hub->requestCount(fileTarget(small(), u"generation_config.json"_qs)), 0);
        QVERIFY(!manager->isInstalled(small()));
        QTRY_VERIFY(noLeftovers());
    }

    void downloadTwiceStartsOneInstall() {
        serve(large());
        ModelManager& manager = makeManager();
        manager.downloadModel(large());
        // The first install is still listed in tasks(), so the second call must neither replace it
        // nor ask for the listing again.
        manager.downloadModel(large());
        QCOMPARE(manager.tasks().size(), 1);
        QCOMPARE(finish(large()), State::installed());
        QCOMPARE(m_hub->requestCount(listingTarget(large())), 1);
    }

    // A re-install that succeeds replaces the whole folder and fetches the tokenizer files again.
    void reinstallReplacesModelAndTokenizer() {
        installOld(small());
        // This file is not in the hub's listing. It would survive if new files were copied over
        // the old folder, so its absence later proves that the folder was replaced as a whole.
        QVERIFY(writeFile(m_dir->filePath(u"Models/openai_whisper-small_216MB/stale.bin"_qs), "stale"));
        const QString tokenizer = m_dir->filePath(u"Models/tokenizer/models/openai/whisper-small/"_qs);
        QVERIFY(writeFile(tokenizer + u"tokenizer.json"_qs, "old tokenizer"));
        QVERIFY(writeFile(tokenizer + u"tokenizer_config.json"_qs, "old tokenizer config"));
        serve(small());
        ModelManager& manager = makeManager();
        QCOMPARE(manager.selectedID(), small().id);
        QSignalSpy selection(&manager, &ModelManager::selectedIDChanged);

        manager.downloadModel(small());
        // A model that is already installed shows its progress during a re-install and not the
        // installed state.
        QCOMPARE(manager.state(small()), State::downloading(0));
        QCOMPARE(finish(small()), State::installed());
        QCOMPARE(tree(manager.modelFolder(small().id)),
                 (QStringList{u".complete"_qs, u"config.json"_qs, u"generation_config.json"_qs,
                              u"model.safetensors"_qs}));
        QCOMPARE(readFile(manager.modelFolder(small().id) + u"/config.json"_qs), configBody);
        QCOMPARE(readFile(tokenizer + u"tokenizer.json"_qs), QByteArray("new tokenizer"));
        QCOMPARE(readFile(tokenizer + u"tokenizer_config.json"_qs), QByteArray("new tokenizer config"));
        // The spy was created after the manager had selected this model, so a re-install of the
        // selected model must not announce a change.
        QCOMPARE(selection.count(), 0);
        QVERIFY(noLeftovers());
    }

    // An install selects its model only when nothing usable is selected.
    void installSelectsOnlyWithoutUsableSelection_data() {
        QTest::addColumn<bool>("smallInstalled");
        QTest::addColumn<QString>("selectedAfter");
        // Large would win a fresh choice between the two, as selectionAtCreation() shows, but a
        // finished install does not make that choice again.
        QTest::newRow("small installed and selected: stays") << true << small().id;
        QTest::newRow("nothing installed: the new model") << false << large().id;
    }
    void installSelectsOnlyWithoutUsableSelection() {
        QFETCH(bool, smallInstalled);
        QFETCH(QString, selectedAfter);
        if (smallInstalled)
            installOld(small());
        serve(large());
        ModelManager& manager = makeManager();
        manager.downloadModel(large());
        QCOMPARE(finish(large()), State::installed());
        QCOMPARE(manager.selectedID(), selectedAfter);
        // The stored setting has to follow the selection, or the next launch would start with
        // another model.
        QCOMPARE(m_defaults->string(u"whisperModel"_qs), selectedAfter);
    }

    void deleteModel_data() {
        QTest::addColumn<bool>("otherInstalled");
        QTest::newRow("the other model takes over") << true;
        QTest::newRow("the only model: no selection") << false;
    }
    void deleteModel() {
        QFETCH(bool, otherInstalled);
        installOld(small());
        if (otherInstalled)
            installOld(large());
        // Has to be stored before the manager is created. With both models installed and nothing
        // stored, the large one would be selected and the takeover could not be seen.
        m_defaults->setValue(u"whisperModel"_qs, small().id);
        ModelManager& manager = makeManager();
        const QString tokenizer =
            m_dir->filePath(u"Models/tokenizer/models/openai/whisper-small/tokenizer.json"_qs);
        QVERIFY(writeFile(tokenizer, "t"));
        QCOMPARE(manager.selectedID(), small().id);

        manager.deleteModel(small());
        QCOMPARE(manager.state(small()), State::notInstalled());
        QVERIFY(!QFileInfo::exists(manager.modelFolder(small().id)));
        // Deleting a model removes its own folder only; the tokenizer files live in a separate
        // tree and stay.
        QVERIFY(QFileInfo::exists(tokenizer));
        if (otherInstalled) {
            QCOMPARE(manager.selectedID(), large().id);
            QCOMPARE(m_defaults->string(u"whisperModel"_qs), large().id);
        } else {
            QCOMPARE(manager.selectedID(), std::nullopt);
            // The key is removed and not stored as an empty string, which is why the raw value is
            // examined.
            QVERIFY(!m_defaults->storedValue(u"whisperModel"_qs).isValid());
        }
    }

    // Picking the selected model again tells no view but still unloads the engine.
    void reselectingUnloadsWithoutNotifying() {
        installOld(small());
        ModelManager& manager = makeManager();
        // Waits for the unload that comes with creation. Otherwise it could arrive after the count
        // is taken and be mistaken for the one caused by selecting the model again.
        QTRY_VERIFY(m_engine.unloads > 0);
        const int unloads = m_engine.unloads;
        QSignalSpy selection(&manager, &ModelManager::selectedIDChanged);
        manager.setSelectedID(small().id);
        QCOMPARE(selection.count(), 0);
        QTRY_COMPARE(m_engine.unloads, unloads + 1);
        // Clearing is a real change, so it is announced once and removes the stored key.
        manager.setSelectedID(std::nullopt);
        QCOMPARE(selection.count(), 1);
        QVERIFY(!m_defaults->storedValue(u"whisperModel"_qs).isValid());
    }

    void autoInstall_data() {
        QTest::addColumn<bool>("startedBefore");
        QTest::addColumn<bool>("modelInstalled");
        QTest::addColumn<bool>("starts");
        QTest::newRow("first launch, nothing installed") << false << false << true;
        QTest::newRow("already started once") << true << false << false;
        QTest::newRow("a model is installed") << false << true << false;
    }
    void autoInstall() {
        QFETCH(bool, startedBefore);
        QFETCH(bool, modelInstalled);
        QFETCH(bool, starts);
        if (startedBefore)
            m_defaults->setValue(u"modelAutoInstallStarted"_qs, true);
        if (modelInstalled)
            installOld(small());
        // The server error lets a started install end after one request, without any model files
        // being served.
        m_hub->setResponse(listingTarget(large()), FakeHub::Response::answer(500, "down"));
        ModelManager& manager = makeManager();
        manager.autoInstallIfNeeded();
        QCOMPARE(manager.tasks().contains(large().id), starts);
        QCOMPARE(manager.state(large()), starts ? State::downloading(0) : State::notInstalled());
        // The flag is set as soon as an install starts. In the row with an installed model nothing
        // starts and the flag stays unset.
        QCOMPARE(m_defaults->boolean(u"modelAutoInstallStarted"_qs), starts || startedBefore);
        if (!starts)
            return;

        // The install fails; the flag stays, and the next launch does not try again.
        QCOMPARE(finish(large()).kind(), State::Case::failed);
        QVERIFY(m_defaults->boolean(u"modelAutoInstallStarted"_qs));
        // A second manager over the same settings plays the next launch. This destroys the one
        // that the local reference names, so the following lines use m_manager.
        makeManager().autoInstallIfNeeded();
        QVERIFY(m_manager->tasks().isEmpty());
        // Still the single request of the first launch.
        QCOMPARE(m_hub->requestCount(listingTarget(large())), 1);
    }

    // A manager that goes away mid-install stops the transfer and leaves nothing half-written.
    void destructionCancelsInstalls() {
        serve(small());
        stallWeights(small(), 50'000);
        ModelManager& manager = makeManager();
        manager.downloadModel(small());
        // Makes sure part of the weights has arrived, so there is a staging folder to clean up.
        QTRY_VERIFY(manager.state(small()).progress() > 0.1);
        // From here on the local reference is dangling, so the paths below come from
        // modelsFolder().
        m_manager.reset();
        QTRY_COMPARE(m_hub->droppedByClient(), 1);
        // Checked only after the hub has seen the connection drop, with no further waiting.
        QVERIFY(noLeftovers());
        QVERIFY(!QFileInfo::exists(modelsFolder() + u"/"_qs + small().id));
    }

    void listedPaths_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("relative"); // empty: refused
        QTest::newRow("root file") << QString() << u"config.json"_qs << u"config.json"_qs;
        QTest::newRow("nested file") << QString() << u"onnx/encoder.onnx"_qs << u"onnx/encoder.onnx"_qs;
        QTest::newRow("file in the model's folder")
            << u"small"_qs << u"small/config.json"_qs << u"config.json"_qs;
        QTest::newRow("file of another folder") << u"small"_qs << u"large/config.json"_qs << QString();
        // The path starts with the letters "small" but not with "small/", so a comparison without
        // the slash would wrongly accept it.
        QTest::newRow("folder name as prefix only") << u"small"_qs << u"smaller/config.json"_qs << QString();
        // Nothing remains once the folder's own part is taken off, so there is no file to name.
        QTest::newRow("the folder itself") << u"small"_qs << u"small/"_qs << QString();
        QTest::newRow("parent segment") << QString() << u"../config.json"_qs << QString();
        // Starts with the right folder but resolves to plain "x", one level above it: a/.. cancels
        // out and the second .. leaves small.
        QTest::newRow("parent inside") << u"small"_qs << u"small/a/../../x"_qs << QString();
        QTest::newRow("absolute") << QString() << u"/etc/passwd"_qs << QString();
        // The doubled backslash is C++ escaping; the path itself holds one.
        QTest::newRow("backslash") << QString() << u"..\\x"_qs << QString();
        QTest::newRow("dot segment") << QString() << u"./config.json"_qs << QString();
        // Would open the same file as "a/b" on disk, yet it is refused and not tidied up.
        QTest::newRow("empty segment") << QString() << u"a//b"_qs << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void listedPaths() {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QFETCH(QString, relative);
        // A refused path comes back without a value, which becomes the empty string used in the
        // table.
        QCOMPARE(RemoteFile::relativePath(folder, path).value_or(QString()), relative);
    }

    void listingDecoding_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("entries"); // -1: not decodable
        QTest::newRow("empty array") << QByteArray("[]") << 0;
        // Unknown keys are ignored and the size may be absent; the next row shows that null counts
        // as absent too.
        QTest::newRow("extra keys and no size")
            << QByteArray(R"([{"type":"file","path":"a","oid":"x","lfs":{}}])") << 1;
        QTest::newRow("null size") << QByteArray(R"([{"type":"file","path":"a","size":null}])") << 1;
        QTest::newRow("object, not array") << QByteArray(R"({"type":"file","path":"a"})") << -1;
        QTest::newRow("missing path") << QByteArray(R"([{"type":"file"}])") << -1;
        QTest::newRow("size as text") << QByteArray(R"([{"type":"file","path":"a","size":"12"}])") << -1;
        // Refused while decoding, so a negative number from the hub cannot be confused with a size
        // that was left out.
        QTest::newRow("negative size") << QByteArray(R"([{"type":"file","path":"a","size":-1}])") << -1;
        QTest::newRow("fractional size") << QByteArray(R"([{"type":"file","path":"a","size":1.5}])") << -1;
        QTest::newRow("entry not an object") << QByteArray(R"(["a"])") << -1;
        QTest::newRow("truncated") << QByteArray(R"([{"type":"file")") << -1;
    }
    void listingDecoding() {
        QFETCH(QByteArray, body);
        QFETCH(int, entries);
        try {
            const QList<RemoteFile> files = RemoteFile::decodeListing(body);
            // Also covers the rows that must fail: a list's size is never -1, so a body decoded by
            // mistake ends in a mismatch here.
            QCOMPARE(files.size(), entries);
        } catch (const DownloadError& error) {
            // Reached only when decoding threw, which is right just for the rows marked -1. Any
            // other row fails here with its expected count in the output.
            QCOMPARE(-1, entries);
            QCOMPARE(error.message(),
                     u"The data couldn't be read because it isn't in the correct format."_qs);
        }
    }
};

// Runs with a QCoreApplication, which gives the transfers and signals their event loop without
// needing a display. The include below is needed because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestModelManager)
#include "tst_modelmanager.moc"
