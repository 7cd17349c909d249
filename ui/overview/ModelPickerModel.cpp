/*
 * Turns the model manager's states into picker rows and banner texts and sends the user's actions
 * back to it. Neither class stores a state: each read asks the manager again, and its signals only
 * tell the views to read. A picker row number is the index in the catalogue, so every action looks
 * its model up by row. Both classes take the recommended model from the same helper, so the row's
 * mark and the banner's offer agree.
 */
#include "ui/overview/ModelPickerModel.h"

#include "speechmodels/ModelManager.h"

#include <QFileInfo>

#include <cmath>

namespace talvo {

namespace {

using Case = ModelManager::State::Case;

// QML compares these strings through the installState role, so changing one here means changing it
// there too.
QString caseName(Case c) {
    switch (c) {
    case Case::downloading:
        return QStringLiteral("downloading");
    case Case::failed:
        return QStringLiteral("failed");
    case Case::notInstalled:
        return QStringLiteral("notInstalled");
    case Case::installed:
        return QStringLiteral("installed");
    }
    return {};
}

// The recommended model is whichever stands last in the catalogue, so appending or reordering
// entries changes it. The catalogue must not be empty, because constLast needs an element.
const ModelManager::Model& recommended() { return ModelManager::catalog().constLast(); }

} // namespace

QString progressPercent(double progress) {
    // Written as a negation so that NaN, for which every comparison is false, also ends here and
    // never reaches the integer conversion; zero and negative values do as well.
    if (!(progress > 0))
        return QStringLiteral("0%");
    // Capped before rounding down: 0.425 gives 42% and 1.7 gives 100%, so 100% appears only when
    // the progress has really reached 1.
    return QString::number(qint64(std::floor(std::min(progress, 1.0) * 100.0))) + u'%';
}

ModelPickerModel::ModelPickerModel(ModelManager& manager, QObject* parent)
    : QAbstractListModel(parent), m_manager(manager) {
    connect(&manager, &ModelManager::statesChanged, this, &ModelPickerModel::refresh);
    connect(&manager, &ModelManager::selectedIDChanged, this, &ModelPickerModel::refresh);
}

// Refreshes every row, since a new selection changes two of them: the one that was in use and the
// one that now is. An empty catalogue has no first or last index to name, hence the check.
void ModelPickerModel::refresh() {
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

int ModelPickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(ModelManager::catalog().size());
}

QVariant ModelPickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ModelManager::Model& model = ModelManager::catalog()[index.row()];
    // Taken once per read, so the kind tested below and the progress or message returned belong to
    // the same state.
    const ModelManager::State state = m_manager.state(model);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return model.name;
    case SizeRole:
        return model.size;
    case DetailRole:
        return model.detail;
    case RecommendedRole:
        return model == recommended();
    case StateRole:
        return caseName(state.kind());
    case ProgressRole:
        // Progress is read only in the downloading state, and the message further down only in the
        // failed one; the other states give a neutral value.
        return state.kind() == Case::downloading ? state.progress() : 0.0;
    case PercentRole:
        return progressPercent(state.kind() == Case::downloading ? state.progress() : 0.0);
    case MessageRole:
        return state.kind() == Case::failed ? state.message() : QString();
    case InUseRole: {
        // The selection counts only while the model's folder is complete.
        const QString folder = m_manager.modelFolder(model.id);
        // The empty check matters: without it an empty folder would turn the path into /.complete
        // at the root of the file system. The marker file is looked up on every read, but nothing
        // watches it, so a change on disk shows only after the manager's next signal.
        return m_manager.selectedID() == model.id && !folder.isEmpty() &&
               QFileInfo::exists(folder + QStringLiteral("/.complete"));
    }
    case DeleteTitleRole:
        return QStringLiteral("Delete ") + model.name + u'?';
    case DeleteMessageRole:
        return QStringLiteral("Frees ") + model.size + QStringLiteral(". You can download it again any time.");
    }
    return {};
}

QHash<int, QByteArray> ModelPickerModel::roleNames() const {
    return {{NameRole, "name"},
            {SizeRole, "size"},
            {DetailRole, "detail"},
            {RecommendedRole, "recommended"},
            {StateRole, "installState"},
            {ProgressRole, "progress"},
            {PercentRole, "percent"},
            {MessageRole, "message"},
            {InUseRole, "inUse"},
            {DeleteTitleRole, "deleteTitle"},
            {DeleteMessageRole, "deleteMessage"}};
}

void ModelPickerModel::download(int row) {
    if (row >= 0 && row < rowCount())
        m_manager.downloadModel(ModelManager::catalog()[row]);
}

void ModelPickerModel::cancel(int row) {
    if (row >= 0 && row < rowCount())
        m_manager.cancelDownload(ModelManager::catalog()[row]);
}

void ModelPickerModel::use(int row) {
    // Selecting does not require an installed model here; the row shows as in use only once its
    // folder holds the marker file that data looks for.
    if (row >= 0 && row < rowCount())
        m_manager.setSelectedID(ModelManager::catalog()[row].id);
}

void ModelPickerModel::remove(int row) {
    if (row >= 0 && row < rowCount())
        m_manager.deleteModel(ModelManager::catalog()[row]);
}

ModelBannerModel::ModelBannerModel(ModelManager& manager, QObject* parent) : QObject(parent), m_manager(manager) {
    // The banner's changing properties all share this one signal, so any change of state makes QML
    // read them all again.
    connect(&manager, &ModelManager::statesChanged, this, &ModelBannerModel::changed);
}

bool ModelBannerModel::visible() const { return !m_manager.hasInstalledModel(); }

// Title, progress and the downloading flag all go through this search, so they describe the same
// model. With two downloads running the banner shows the one earlier in the catalogue, whichever
// started first.
int ModelBannerModel::downloadingIndex() const {
    const auto& catalog = ModelManager::catalog();
    for (int i = 0; i < catalog.size(); ++i) {
        if (m_manager.state(catalog[i]).kind() == Case::downloading)
            return i;
    }
    return -1;
}

bool ModelBannerModel::downloading() const { return downloadingIndex() >= 0; }

double ModelBannerModel::progress() const {
    const int i = downloadingIndex();
    return i < 0 ? 0.0 : m_manager.state(ModelManager::catalog()[i]).progress();
}

QString ModelBannerModel::title() const {
    const int i = downloadingIndex();
    if (i >= 0)
        return QStringLiteral("Installing ") + ModelManager::catalog()[i].name + QStringLiteral("…");
    return QStringLiteral("Get the best accuracy with Whisper");
}

QString ModelBannerModel::subtitle() const {
    if (m_manager.isDownloadingAny())
        return QStringLiteral("You can dictate now with the built-in engine; Talvo switches to Whisper when it's ready.");
    return QStringLiteral("One download, then it runs offline on your computer: 99 languages, accents and Hinglish.");
}

QString ModelBannerModel::failure() const {
    // While any model downloads, the banner shows progress in place of its button, so an older
    // failure is held back until that ends. Only the recommended model's failure is reported, as
    // that is the one the button retries.
    if (downloading())
        return {};
    const ModelManager::State state = m_manager.state(recommended());
    return state.kind() == Case::failed ? state.message() : QString();
}

QString ModelBannerModel::buttonText() const { return QStringLiteral("Download (") + recommended().size + u')'; }

void ModelBannerModel::download() { m_manager.downloadModel(recommended()); }

} // namespace talvo
