#pragma once

// The speech-model picker and the banner over the model manager. The picker has one row per catalogue
// model with its install state and the actions that state offers (download, cancel, use, delete); the
// banner offers the recommended model (saying why when its download failed), or shows the first download
// under way, while no model is installed, and is hidden from the moment one is. Both follow the manager's states and selection;
// main thread only.

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class ModelManager;

/// The whole percent of a progress from 0 to 1, truncated: 0.999 is "99%".
QString progressPercent(double progress);

class ModelPickerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SizeRole,
        DetailRole,
        RecommendedRole,
        /// "downloading", "failed", "notInstalled" or "installed".
        StateRole,
        ProgressRole,
        PercentRole,
        /// The failure's message; empty otherwise.
        MessageRole,
        InUseRole,
        DeleteTitleRole,
        DeleteMessageRole,
    };

    /// `manager` must outlive the model.
    explicit ModelPickerModel(ModelManager& manager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void download(int row);
    Q_INVOKABLE void cancel(int row);
    Q_INVOKABLE void use(int row);
    /// The confirmed delete.
    Q_INVOKABLE void remove(int row);

private:
    void refresh();
    ModelManager& m_manager;
};

class ModelBannerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool visible READ visible NOTIFY changed FINAL)
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed FINAL)
    /// True while the banner shows a download's progress instead of its button.
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY changed FINAL)
    Q_PROPERTY(QString percent READ percent NOTIFY changed FINAL)
    Q_PROPERTY(QString buttonText READ buttonText CONSTANT FINAL)
    /// Why the recommended model's last download failed ("Host … not found"), while its button is offered
    /// again; empty otherwise.
    Q_PROPERTY(QString failure READ failure NOTIFY changed FINAL)

public:
    /// `manager` must outlive the model.
    explicit ModelBannerModel(ModelManager& manager, QObject* parent = nullptr);

    bool visible() const;
    QString title() const;
    QString subtitle() const;
    bool downloading() const;
    double progress() const;
    QString percent() const { return progressPercent(progress()); }
    QString buttonText() const;
    QString failure() const;

    /// Downloads the recommended model.
    Q_INVOKABLE void download();

signals:
    void changed();

private:
    /// The first catalogue model being downloaded, or -1.
    int downloadingIndex() const;
    ModelManager& m_manager;
};

} // namespace talvo
