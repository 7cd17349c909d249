/*
 * Turns the dictation language into a read-only list of phrases and their results, with a heading
 * above it. Construction and each change of locale run the same rebuild, which gets the rows from
 * the language code and the heading from the locale identifier, both through static functions that
 * need no model. Views read the rows through two roles, while heading and count share one signal,
 * sent when both are up to date.
 */
#include "ui/vocabulary/CommandsModel.h"

#include "model/DictationLanguages.h"
#include "model/Prefs.h"
#include "speech/SpeechError.h"
#include "textcleaner/TextCleaner.h"

namespace talvo {

namespace {

const QString deletesLastSentence = QStringLiteral("deletes the last sentence");

} // namespace

// Written out by hand rather than read from the clean-up, so a change there does not reach these
// rows. Line breaks appear as arrows, since a real one would leave the result looking empty.
QList<CommandsModel::Command> CommandsModel::englishCommandSamples() {
    return {
        {u"comma"_qs, u","_qs},
        {u"full stop"_qs, u"."_qs},
        {u"period (at the end)"_qs, u"."_qs},
        {u"question mark"_qs, u"?"_qs},
        {u"exclamation mark"_qs, u"!"_qs},
        {u"colon"_qs, u":"_qs},
        {u"semicolon"_qs, u";"_qs},
        {u"new line"_qs, u"\u21B5"_qs},
        {u"new paragraph"_qs, u"\u21B5\u21B5"_qs},
        {u"new bullet"_qs, u"\u2022"_qs},
        {u"open quote \u2026 close quote"_qs, u"\u201C \u201D"_qs},
        {u"open paren \u2026 close paren"_qs, u"( )"_qs},
        {u"dash"_qs, u"\u2013"_qs},
        {u"em dash"_qs, u"\u2014"_qs},
        {u"hyphen"_qs, u"-"_qs},
        {u"slash"_qs, u"/"_qs},
        {u"ampersand"_qs, u"&"_qs},
        {u"at sign"_qs, u"@"_qs},
        {u"hashtag"_qs, u"#"_qs},
        {u"thumbs up emoji"_qs, QString::fromUcs4(U"\U0001F44D")},
        {u"party emoji"_qs, QString::fromUcs4(U"\U0001F389")},
        {u"heart emoji"_qs, u"\u2764\uFE0F"_qs},
        {u"fire emoji"_qs, QString::fromUcs4(U"\U0001F525")},
        {u"scratch that"_qs, deletesLastSentence},
        {u"twenty five percent"_qs, u"25%"_qs},
        {u"three thirty"_qs, u"3:30"_qs},
    };
}

QList<CommandsModel::Command> CommandsModel::spokenCommands(const QString& languageCode) {
    if (languageCode == u"en")
        return englishCommandSamples();
    const auto pack = TextCleaner::languagePack(languageCode);
    if (!pack)
        return {};
    QList<Command> rows;
    for (const auto& [spoken, inserted] : pack->punctuation) {
        QString shown = inserted;
        // Has to run before the trim, which counts a line break as white space: "\n\n" becomes two
        // arrows, where trimming first would leave nothing to show.
        shown.replace(u'\n', u'\u21B5');
        rows << Command{spoken, shown.trimmed()};
    }
    for (const QString& phrase : pack->deletePhrases)
        rows << Command{phrase, deletesLastSentence};
    return rows;
}

QString CommandsModel::headingFor(const QString& localeID, const QString& displayLocale) {
    const QString name = displayLocale.isEmpty() ? localeDisplayName(localeID) : localeDisplayName(localeID, displayLocale);
    return QStringLiteral("In ") + name +
           QStringLiteral(". Turn these off in Settings \u203A Dictation.");
}

CommandsModel::CommandsModel(Prefs& prefs, QObject* parent) : QAbstractListModel(parent), m_prefs(prefs) {
    connect(&m_prefs, &Prefs::localeIDChanged, this, &CommandsModel::rebuild);
    rebuild();
}

int CommandsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant CommandsModel::data(const QModelIndex& index, int role) const {
    // Turns away a row out of range as well as an index with a parent, so the lookup below stays
    // within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Command& row = m_rows[index.row()];
    switch (role) {
    case PhraseRole:
        return u'\u201C' + row.phrase + u'\u201D';
    case ResultRole:
        return row.result;
    }
    return {};
}

QHash<int, QByteArray> CommandsModel::roleNames() const { return {{PhraseRole, "phrase"}, {ResultRole, "result"}}; }

void CommandsModel::rebuild() {
    // A short fixed list that changes as a whole with the language: a reset is the honest signal.
    beginResetModel();
    m_rows = spokenCommands(languageCode(m_prefs));
    endResetModel();
    m_heading = headingFor(m_prefs.localeID());
    // Goes out last, because bindings to heading and count both read again on it. During
    // construction it reaches nobody, as nothing can be connected yet.
    emit changed();
}

} // namespace talvo
