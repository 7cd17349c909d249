#pragma once

// One card of the overview's grid: the newest meetings, voice notes or imported files, or the newest
// dictations. It holds rows for the newest `limit` items only (the page sets how many fit), so a large
// library costs no more than a small one. The header opens the section; a row opens its item; an empty
// card starts a recording or the file chooser. Follows the library; main thread only.

#include "model/Records.h"

#include <QAbstractListModel>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace talvo {

class AppIcons;
class AppState;
class Clock;
class Library;
class RecorderControl;

class CardModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the overview")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString symbol READ symbol CONSTANT FINAL)
    Q_PROPERTY(QString tint READ tint CONSTANT FINAL)
    Q_PROPERTY(QString section READ section CONSTANT FINAL)
    Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT FINAL)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT FINAL)
    /// True for the card that takes dropped files.
    Q_PROPERTY(bool acceptsDrops READ acceptsDrops CONSTANT FINAL)
    /// True when the empty card is a button (the history card's hint is not).
    Q_PROPERTY(bool emptyIsButton READ emptyIsButton CONSTANT FINAL)
    /// The tooltip of a row; empty: none.
    Q_PROPERTY(QString rowTip READ rowTip CONSTANT FINAL)
    /// All items of the card, not only those shown.
    Q_PROPERTY(int total READ total NOTIFY totalChanged FINAL)
    /// How many rows the page shows; the model holds that many.
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged FINAL)

public:
    enum class Kind { meetings, notes, files, history };
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        DetailRole,
        PreviewRole,
        /// The desktop id whose icon the row shows; empty: the symbol.
        IconIdRole,
        SymbolRole,
        /// The symbol sits on the blue gradient (a meeting without its application's icon).
        OnGradientRole,
        /// A dictation whose clip exists.
        HasAudioRole,
    };

    struct Services {
        Library* library = nullptr;
        AppState* appState = nullptr;
        RecorderControl* recorder = nullptr;
        const Clock* clock = nullptr;
        AppIcons* icons = nullptr;
        std::function<void()> chooseFilesToTranscribe;
    };

    CardModel(Kind kind, Services services, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    QString title() const;
    QString symbol() const;
    QString tint() const;
    QString section() const;
    QString emptySymbol() const;
    QString emptyText() const;
    bool acceptsDrops() const { return m_kind == Kind::files; }
    bool emptyIsButton() const { return m_kind != Kind::history; }
    QString rowTip() const { return m_kind == Kind::history ? QStringLiteral("Open in History") : QString(); }
    int total() const { return m_total; }
    int limit() const { return m_limit; }
    void setLimit(int limit);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// How many rows fit a card body `height` high (see overview::rowsThatFit), however many items there
    /// are; the page makes it the limit.
    Q_INVOKABLE int rowsFor(double height, bool fill) const;
    /// The header: opens the card's section.
    Q_INVOKABLE void open();
    /// A row: opens its recording, or the history page on its dictation.
    Q_INVOKABLE void activate(int row);
    /// The empty card: starts a meeting or a voice note, or shows the file chooser.
    Q_INVOKABLE void startEmpty();

signals:
    void totalChanged();
    void limitChanged();

private:
    struct Row {
        QUuid id;
        QString title;
        QString detail;
        QString preview;
        QString iconId;
        QString symbol;
        bool onGradient = false;
        bool hasAudio = false;
    };
    void rebuild();
    Row rowOf(const Recording& recording) const;
    Row rowOf(const Dictation& dictation) const;
    QString meetingIcon(const Recording& recording) const;

    Kind m_kind;
    Services m_services;
    QList<Row> m_rows;
    int m_total = 0;
    int m_limit = 3;
};

} // namespace talvo
