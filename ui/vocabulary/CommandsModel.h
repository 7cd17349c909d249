#pragma once

// The spoken commands of the dictation language, read only, as the Words page lists them: for English
// a fixed sample of what the clean-up understands, for a language with a pack its punctuation and then
// its phrases that delete the last sentence, for any other language nothing. Follows the dictation
// locale. Main thread only.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class Prefs;

class CommandsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Words page")
    /// "In English (United States). Turn these off in Settings › Dictation."
    Q_PROPERTY(QString heading READ heading NOTIFY changed FINAL)
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)

public:
    /// One row: what is said, and what is written or what happens.
    struct Command {
        QString phrase;
        QString result;
        bool operator==(const Command&) const = default;
    };

    enum Role {
        /// The phrase between curly quotes.
        PhraseRole = Qt::UserRole + 1,
        ResultRole,
    };

    /// The English sample, in its order.
    static QList<Command> englishCommandSamples();
    /// The rows for a language code: the English sample for "en" exactly, a pack's rows, or none.
    static QList<Command> spokenCommands(const QString& languageCode);
    /// The heading for a locale identifier, its name given in the language of `displayLocale` (empty:
    /// the user's).
    static QString headingFor(const QString& localeID, const QString& displayLocale = {});

    explicit CommandsModel(Prefs& prefs, QObject* parent = nullptr);

    QString heading() const { return m_heading; }
    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void changed();

private:
    void rebuild();

    Prefs& m_prefs;
    QString m_heading;
    QList<Command> m_rows;
};

} // namespace talvo
