#pragma once

// The conversation of the Ask page, oldest turn first: one row per question with its numbered sources,
// its answer and the optional note. Rows are only appended; a turn never changes once it is shown.
// Main thread only.

#include "intelligence/AskSearch.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace talvo {

/// One question and its answer.
struct AskTurn {
    QUuid id;
    QString question;        ///< as asked, trimmed
    QList<AskSource> sources; ///< rank order; the source at position i is cited as [i + 1]
    QString answer;
    std::optional<QString> note; ///< the warning shown above the answer when the model failed
};

class AskTurns : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Ask page's model")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged FINAL)

public:
    enum Role {
        TurnIdRole = Qt::UserRole + 1,
        QuestionRole,
        AnswerRole,
        NoteRole, ///< empty when there is none
        /// One map per source, in order: number, icon, title, date (day and short month), accessibleName.
        SourcesRole,
    };

    /// Dates are shown in `zone` (asked at each new turn) and the default locale.
    explicit AskTurns(std::function<QTimeZone()> zone, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<AskTurn>& turns() const { return m_turns; }
    void append(AskTurn turn);
    void clear();

    /// A chip's accessible name: "Source 2: TITLE, DATE".
    static QString chipName(int number, const QString& title, const QString& date);

signals:
    void countChanged();

private:
    QVariantList sourceMaps(const QList<AskSource>& sources) const;

    std::function<QTimeZone()> m_zone;
    QList<AskTurn> m_turns;
    QList<QVariantList> m_sourceMaps; ///< beside each turn, made once when it is appended
};

} // namespace talvo
