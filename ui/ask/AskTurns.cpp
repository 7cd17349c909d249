/*
 * Serves the turns to QML as a flat list. append() works out each turn's source maps once and
 * data() reads them back by row, so m_turns and m_sourceMaps must always have equal length and
 * order. A date keeps the zone that held when its turn was appended.
 */
#include "ui/ask/AskTurns.h"

#include "ui/kit/RelativeDay.h"

#include <QVariantMap>

namespace talvo {

AskTurns::AskTurns(std::function<QTimeZone()> zone, QObject* parent)
    : QAbstractListModel(parent), m_zone(std::move(zone)) {}

// A valid parent is a row, and rows of a flat list have no children.
int AskTurns::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_turns.size()); }

QVariant AskTurns::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AskTurn& turn = m_turns.at(index.row());
    switch (role) {
    case TurnIdRole:
        return turn.id.toString(QUuid::WithoutBraces);
    case QuestionRole:
        return turn.question;
    case AnswerRole:
        return turn.answer;
    case NoteRole:
        return turn.note.value_or(QString());
    case SourcesRole:
        return m_sourceMaps.at(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> AskTurns::roleNames() const {
    return {{TurnIdRole, "turnId"},
            {QuestionRole, "question"},
            {AnswerRole, "answer"},
            {NoteRole, "note"},
            {SourcesRole, "sources"}};
}

QString AskTurns::chipName(int number, const QString& title, const QString& date) {
    return QStringLiteral("Source ") + QString::number(number) + QStringLiteral(": ") + title +
           QStringLiteral(", ") + date;
}

QVariantList AskTurns::sourceMaps(const QList<AskSource>& sources) const {
    const QTimeZone zone = m_zone();
    QVariantList out;
    out.reserve(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const AskSource& s = sources.at(i);
        const int number = int(i) + 1;
        // The zone is applied before the day is taken: 23:30 UTC on the 4th is the 5th in a zone
        // two hours ahead.
        const QString date = dayAndMonth(s.date.toTimeZone(zone).date());
        out.append(QVariantMap{{QStringLiteral("number"), number},
                               {QStringLiteral("icon"), s.icon},
                               {QStringLiteral("title"), s.title},
                               {QStringLiteral("date"), date},
                               {QStringLiteral("accessibleName"), chipName(number, s.title, date)}});
    }
    return out;
}

void AskTurns::append(AskTurn turn) {
    const int row = int(m_turns.size());
    beginInsertRows({}, row, row);
    // Made before the turn is moved from on the next line.
    m_sourceMaps.append(sourceMaps(turn.sources));
    m_turns.append(std::move(turn));
    endInsertRows();
    emit countChanged();
}

void AskTurns::clear() {
    // With no rows the last index would be -1, which is not a valid range to remove.
    if (m_turns.isEmpty())
        return;
    // The last index is inclusive: three turns are removed as rows 0 to 2.
    beginRemoveRows({}, 0, int(m_turns.size()) - 1);
    m_turns.clear();
    m_sourceMaps.clear();
    endRemoveRows();
    emit countChanged();
}

} // namespace talvo
