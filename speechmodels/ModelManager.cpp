/*
 * Keeps the selected model and each model's install state in step with the folders on disk, and
 * runs installs on a worker thread. `downloadModel` registers a task and posts `runInstall` to the
 * lazily started thread; its outcome returns as a queued call to `finishInstall`, which settles
 * state and selection on the main thread. `m_tasks` belongs to the main thread and decides whether
 * a result still counts, while `m_running`, guarded by a lock, tells the destructor when the
 * worker is done. Selection changes pass through `setSelectedID`, which saves them and has the
 * engine drop its loaded model.
 */
#include "speechmodels/ModelManager.h"

#include "speechmodels/FileDownloader.h"
#include "speechmodels/ModelEngine.h"
#include "model/Prefs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace talvo {

namespace {

// A stored or listed id becomes a folder name, so it must be one: no separators, no "." or "..".
bool isBareFolderName(const QString& name) {
    // The empty name matters too: it would resolve to the models folder itself, which
    // `deleteModel` would then remove with everything in it.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

ModelManager::ModelManager(const QString& modelsFolder, Prefs& prefs, const QUrl& hubBase,
                           ModelEngine* engine, QObject* parent)
    : QObject(parent), m_modelsFolder(QDir::cleanPath(modelsFolder)), m_prefs(prefs),
      m_hubBase(hubBase), m_engine(engine) {
    // A stored value that is no folder name is left out here, and the `setSelectedID` call below
    // then clears it from the preferences as well.
    if (const std::optional<QString> stored = m_prefs.whisperModel();
        stored && isBareFolderName(*stored))
        m_stored = stored;
    setSelectedID(storedSelection());
    for (const Model& model : catalog())
        m_states.insert(model.id, isInstalled(model) ? State::installed() : State::notInstalled());
    // A selection whose files are gone is replaced by the last installed catalogue model, or by
    // none.
    if (m_selectedID && isInstalled(*m_selectedID))
        return;
    setSelectedID(firstInstalledModelID());
}

ModelManager::~ModelManager() {
    if (!m_installThread)
        return;
    {
        // Waiting releases the lock, which `runInstall` needs to take its task off the list.
        // Installs posted but not yet begun are counted too, because `downloadModel` lists them
        // before posting.
        std::unique_lock locker(m_runningLock);
        for (const auto& task : std::as_const(m_running))
            task->cancel();
        // Cancelled transfers end within one turn of the install thread's event loop.
        m_runningChanged.wait(locker, [this] { return m_running.isEmpty(); });
    }
    // The thread must have ended before the context object that lives in it is deleted from here.
    m_installThread->quit();
    m_installThread->wait();
    delete m_installContext;
}

QString ModelManager::defaultModelsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Talvo/Models");
}

QUrl ModelManager::defaultHubBase() {
    return QUrl(QStringLiteral(TALVO_MODEL_HUB));
}

const QList<ModelManager::Model>& ModelManager::catalog() {
    // The order carries meaning: `firstInstalledModelID` searches from the end and
    // `autoInstallIfNeeded` installs the last entry.
    static const QList<Model> models = {
        {QStringLiteral("openai_whisper-small_216MB"), QStringLiteral("Whisper Small"),
         QStringLiteral("967 MB"),
         QStringLiteral("Fast and light. Good for clear English and major languages."),
         QStringLiteral("openai/whisper-small"), QStringLiteral("openai/whisper-small"), QString()},
        {QStringLiteral("openai_whisper-large-v3-v20240930_turbo_632MB"),
         QStringLiteral("Whisper Large v3 Turbo"), QStringLiteral("1.6 GB"),
         QStringLiteral("Best accuracy in 99 languages, including accents, Hindi and Hinglish. Recommended."),
         QStringLiteral("openai/whisper-large-v3"), QStringLiteral("openai/whisper-large-v3-turbo"),
         QString()},
    };
    return models;
}

QString ModelManager::modelFolder(const QString& id) const {
    if (!isBareFolderName(id))
        return {};
    return m_modelsFolder + QLatin1Char('/') + id;
}

QString ModelManager::tokenizerFolder() const {
    return m_modelsFolder + QStringLiteral("/tokenizer");
}

bool ModelManager::isInstalled(const QString& id) const {
    const QString folder = modelFolder(id);
    return !folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/.complete"));
}

std::optional<QString> ModelManager::storedSelection() const {
    std::lock_guard locker(m_storedLock);
    return m_stored;
}

std::optional<QString> ModelManager::firstInstalledModelID() const {
    // The stored id need not be in the catalogue; a folder with a marker is enough.
    if (const std::optional<QString> stored = storedSelection(); stored && isInstalled(*stored))
        return stored;
    const QList<Model>& models = catalog();
    for (auto it = models.crbegin(); it != models.crend(); ++it) {
        if (isInstalled(*it))
            return it->id;
    }
    return std::nullopt;
}

bool ModelManager::hasInstalledModel() const {
    return std::any_of(catalog().begin(), catalog().end(), [this](const Model& m) { return isInstalled(m); });
}

ModelManager::State ModelManager::state(const Model& model) const {
    return m_states.value(model.id, State::notInstalled());
}

bool ModelManager::isDownloadingAny() const {
    return std::any_of(m_states.begin(), m_states.end(),
                       [](const State& s) { return s.kind() == State::Case::downloading; });
}

// Equal states are swallowed, so a repeated downloading(0.5) emits one signal, not two.
void ModelManager::setState(const QString& id, const State& state) {
    const auto it = m_states.constFind(id);
    if (it != m_states.constEnd() && *it == state)
        return;
    m_states.insert(id, state);
    emit statesChanged();
}

// The preferences and the locked copy are written before the unload is queued, so whatever loads
// next finds the new choice. The signal comes last, when all of it is in place.
void ModelManager::setSelectedID(const std::optional<QString>& id) {
    const bool changed = id != m_selectedID;
    m_selectedID = id;
    m_prefs.setWhisperModel(id);
    {
        std::lock_guard locker(m_storedLock);
        m_stored = id && isBareFolderName(*id) ? id : std::nullopt;
    }
    if (m_engine) {
        // Runs on a later turn of the event loop, so the engine pointer is tested again; with
        // `this` as context, the call is dropped if the manager is gone by then.
        QTimer::singleShot(0, this, [this] {
            if (m_engine)
                m_engine->unload();
        });
    }
    if (changed)
        emit selectedIDChanged();
}

void ModelManager::downloadModel(const Model& model) {
    if (m_tasks.contains(model.id))
        return;
    setState(model.id, State::downloading(0));

    if (!m_installThread) {
        m_installThread = new QThread(this);
        m_installThread->setObjectName(QStringLiteral("model installs"));
        // Has no parent, because an object with a parent cannot be moved to another thread. Calls
        // posted to it run in the install thread.
        m_installContext = new QObject;
        m_installContext->moveToThread(m_installThread);
        m_installThread->start();
    }
    auto task = std::make_shared<InstallTask>();
    m_tasks.insert(model.id, task);
    emit tasksChanged();
    {
        std::lock_guard locker(m_runningLock);
        m_running.append(task);
    }
    // The model is captured by value, since the caller's reference may not last until the install
    // thread gets to it.
    QMetaObject::invokeMethod(m_installContext, [this, model, task] { runInstall(model, task); });
}

// The parameters are values on purpose: they live in the coroutine's frame across suspensions, and
// `installModel` holds references to them.
QCoro::Task<> ModelManager::runInstall(Model model, std::shared_ptr<InstallTask> task) {
    Outcome outcome = Outcome::installed;
    QString message;
    try {
        co_await installModel(model, task->cancellation());
    } catch (const DownloadError& error) {
        outcome = error.isCancelled() ? Outcome::cancelled : Outcome::failed;
        message = error.message();
    } catch (const std::exception& error) {
        outcome = Outcome::failed;
        message = describe(error);
    }
    // A cancellation can surface as some other error; once it was requested, that failure is not
    // shown to the user.
    if (outcome == Outcome::failed && task->cancellation().isCancelled())
        outcome = Outcome::cancelled;
    // Posted before the task leaves `m_running`: as soon as that list is empty the destructor may
    // go on, and the manager must not be touched after that.
    QMetaObject::invokeMethod(
        this, [this, model, task, outcome, message] { finishInstall(model, task, outcome, message); },
        Qt::QueuedConnection);
    std::lock_guard locker(m_runningLock);
    m_running.removeOne(task);
    m_runningChanged.notify_all();
}

void ModelManager::finishInstall(const Model& model, const std::shared_ptr<InstallTask>& task,
                                 Outcome outcome, const QString& message) {
    // A cancelled install was already settled by cancelDownload.
    if (m_tasks.value(model.id) != task)
        return;
    switch (outcome) {
    case Outcome::installed:
        setState(model.id, State::installed());
        // A working selection is left alone; the new model is selected only when there is none or
        // its files are missing. This comes before `startPrewarm` so that the unload is queued
        // ahead of the load.
        if (!m_selectedID || !isInstalled(*m_selectedID))
            setSelectedID(model.id);
        startPrewarm();
        break;
    case Outcome::cancelled:
        setState(model.id, isInstalled(model) ? State::installed() : State::notInstalled());
        break;
    case Outcome::failed:
        setState(model.id, State::failed(message));
        break;
    }
    m_tasks.remove(model.id);
    emit tasksChanged();
}

void ModelManager::reportProgress(double fraction, const Model& model) {
    QMetaObject::invokeMethod(
        this,
        [this, fraction, id = model.id] {
            // Reports still queued when a cancellation removed the task would otherwise put the
            // model back to downloading.
            if (m_tasks.contains(id))
                setState(id, State::downloading(fraction));
        },
        Qt::QueuedConnection);
}

void ModelManager::cancelDownload(const Model& model) {
    // Taking the task out first makes `finishInstall` ignore whatever the stopped install still
    // sends.
    if (const std::shared_ptr<InstallTask> task = m_tasks.take(model.id)) {
        task->cancel();
        emit tasksChanged();
    }
    // The install works in its own staging folder and removes it; an earlier complete install stays.
    if (isInstalled(model)) {
        setState(model.id, State::installed());
        return;
    }
    if (const QString folder = modelFolder(model.id); !folder.isEmpty())
        QDir(folder).removeRecursively();
    setState(model.id, State::notInstalled());
}

void ModelManager::deleteModel(const Model& model) {
    // The folder goes before the selection is looked up again; otherwise `firstInstalledModelID`
    // would return the stored id of this very model.
    if (const QString folder = modelFolder(model.id); !folder.isEmpty())
        QDir(folder).removeRecursively();
    setState(model.id, State::notInstalled());
    if (m_selectedID == model.id)
        setSelectedID(firstInstalledModelID());
}

void ModelManager::autoInstallIfNeeded() {
    if (m_prefs.modelAutoInstallStarted() || hasInstalledModel())
        return;
    // Set before the download starts, so a failed or cancelled first install is not started again
    // automatically.
    m_prefs.setModelAutoInstallStarted();
    downloadModel(catalog().last());
}

void ModelManager::startPrewarm() {
    QTimer::singleShot(0, this, [this] { prewarm(); });
}

QCoro::Task<> ModelManager::prewarm() {
    if (!m_engine)
        co_return;
    try {
        co_await m_engine->ensureLoaded();
    } catch (...) {
        // The first transcription reports the failure.
    }
}

} // namespace talvo
