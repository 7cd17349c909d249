#pragma once

// The Whisper models: the fixed catalogue, their folders on disk, which are installed, which one is
// selected, each model's install state, and the running installs.
//
// A model lives in the models folder under its id; it counts as installed exactly when its ".complete"
// marker exists. An install downloads into a staging folder beside it and swaps it in only once every
// file and the marker are written, so a failed or cancelled re-install leaves the installed model as it
// was. The tokenizer files live in "tokenizer/models/<owner>/<repository>/" of the models folder.
//
// Threads: the manager is a main-thread object; its fields and signals belong to the main thread. The
// folder and marker queries (`modelFolder`, `tokenizerFolder`, `isInstalled`) may be called from any
// thread. Installs run on the manager's install thread and reach the manager only through queued calls.

#include "model/Cancellation.h"
#include "model/SharedInstance.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace talvo {

class ModelEngine;
class Prefs;

class ModelManager : public QObject {
    Q_OBJECT
public:
    /// One catalogue model. `repository` and `folder` say where the hub keeps its weights (`folder`
    /// empty: the repository's root).
    struct Model {
        QString id;        ///< folder name on disk, value of "whisperModel"
        QString name;      ///< display name
        QString size;      ///< display size of the download
        QString detail;    ///< one line for the picker
        QString tokenizer; ///< hub repository of the tokenizer files
        QString repository;
        QString folder;

        bool operator==(const Model&) const = default;
    };

    /// The install state of one model.
    class State {
    public:
        enum class Case { downloading, failed, notInstalled, installed };

        static State downloading(double progress) { return State(Case::downloading, progress, {}); }
        static State failed(const QString& message) { return State(Case::failed, 0, message); }
        static State notInstalled() { return State(Case::notInstalled, 0, {}); }
        static State installed() { return State(Case::installed, 0, {}); }

        Case kind() const { return m_case; }
        /// From 0 to 1 while downloading.
        double progress() const { return m_progress; }
        /// The failure's message.
        QString message() const { return m_message; }

        bool operator==(const State&) const = default;

    private:
        State(Case c, double progress, QString message)
            : m_case(c), m_progress(progress), m_message(std::move(message)) {}
        Case m_case;
        double m_progress;
        QString m_message;
    };

    /// A running install: cancelling it stops the transfer in progress or the next file from starting.
    class InstallTask {
    public:
        void cancel() { m_cancellation.cancel(); }
        const Cancellation& cancellation() const { return m_cancellation; }

    private:
        Cancellation m_cancellation;
    };

    /// `modelsFolder` holds the model folders; `prefs` keeps the chosen model and whether the first
    /// automatic install was started; `hubBase` is the model hub's base address (see `defaultHubBase`).
    /// `engine` may be null until the Whisper engine exists.
    ModelManager(const QString& modelsFolder, Prefs& prefs, const QUrl& hubBase,
                 ModelEngine* engine = nullptr, QObject* parent = nullptr);
    /// Cancels the running installs and waits for them to stop.
    ~ModelManager() override;

    /// The manager app/ made at start-up. Main thread only.
    static ModelManager& shared() { return SharedInstance<ModelManager>::get(); }
    /// "Talvo/Models" in the user's data folder, where the program's models are installed.
    static QString defaultModelsFolder();
    /// The public model hub, unless the build configured another.
    static QUrl defaultHubBase();
    /// The two models offered, small first; the last one is the recommended one.
    static const QList<Model>& catalog();

    /// Attaches the Whisper engine, which comes to life after the manager.
    void setEngine(ModelEngine* engine) { m_engine = engine; }
    /// A transfer that receives nothing for this long fails the install (60 s unless changed).
    void setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }

    QString modelsFolder() const { return m_modelsFolder; }
    /// The folder of a model id, or an empty text when the id is not a bare folder name.
    QString modelFolder(const QString& id) const;
    QString tokenizerFolder() const;
    /// True when the model's ".complete" marker exists.
    bool isInstalled(const QString& id) const;
    bool isInstalled(const Model& model) const { return isInstalled(model.id); }
    /// The model to use: the stored selection when it is installed, else the last installed catalogue
    /// model. Safe from any thread.
    std::optional<QString> firstInstalledModelID() const;
    bool hasInstalledModel() const;

    const QHash<QString, State>& states() const { return m_states; }
    State state(const Model& model) const;
    bool isDownloadingAny() const;
    std::optional<QString> selectedID() const { return m_selectedID; }
    /// Stores and saves the selection and unloads the engine, also when the value did not change.
    void setSelectedID(const std::optional<QString>& id);
    const QHash<QString, std::shared_ptr<InstallTask>>& tasks() const { return m_tasks; }

    /// Starts installing the model unless an install of it is running.
    void downloadModel(const Model& model);
    /// Sets the model's state to downloading at `fraction`, on the main thread; safe from any thread.
    /// Reports that arrive after the install ended are dropped.
    void reportProgress(double fraction, const Model& model);
    /// Stops the model's install. A model installed before the install began stays installed.
    void cancelDownload(const Model& model);
    /// Removes the model's folder; when it was selected, selects the next installed model.
    void deleteModel(const Model& model);
    /// Installs the recommended model once, the first time nothing is installed.
    void autoInstallIfNeeded();
    /// Asks the engine to load the current model; failures are left to the first transcription.
    QCoro::Task<> prewarm();

    /// Installs the model from the hub: the listing, the model files into a staging folder, the tokenizer
    /// files, the marker, then the swap into the model's folder. Runs in the calling thread's event loop
    /// and reports progress through `reportProgress`. Throws `LinkImporter::LinkError` or `DownloadError`.
    QCoro::Task<> installModel(const Model& model, const Cancellation& cancellation);

signals:
    void statesChanged();
    void selectedIDChanged();
    void tasksChanged();

private:
    enum class Outcome { installed, cancelled, failed };

    void setState(const QString& id, const State& state);
    QCoro::Task<> runInstall(Model model, std::shared_ptr<InstallTask> task);
    void finishInstall(const Model& model, const std::shared_ptr<InstallTask>& task, Outcome outcome,
                       const QString& message);
    void startPrewarm();
    QUrl hubAddress(const QString& path) const;
    std::optional<QString> storedSelection() const;

    QString m_modelsFolder;
    Prefs& m_prefs;
    QUrl m_hubBase;
    ModelEngine* m_engine;
    std::chrono::milliseconds m_stallTimeout{std::chrono::seconds(60)};

    // "whisperModel" as last read or written, for readers off the main thread; only the manager
    // writes that key.
    mutable std::mutex m_storedLock;
    std::optional<QString> m_stored;

    QHash<QString, State> m_states;
    std::optional<QString> m_selectedID;
    QHash<QString, std::shared_ptr<InstallTask>> m_tasks;

    QThread* m_installThread = nullptr;
    QObject* m_installContext = nullptr;
    std::mutex m_runningLock;
    std::condition_variable m_runningChanged;
    QList<std::shared_ptr<InstallTask>> m_running;
};

} // namespace talvo
