/*
 * Lets the user choose a speech model, Whisper's language, the classic engine's language and the
 * favourites to switch between. The favourites pass through three steps: updateOffered() picks the
 * languages that suit the engine and models, updateFavourites() applies the filter and composes
 * the note, and FavouriteLanguagesModel::show() turns the difference from the old list into row
 * changes. Whether a language is a favourite is kept in Prefs and not in the rows, so filtering a
 * language out of sight does not unset it. The picker rows work by index, so the closures that
 * list, find and store a choice must agree on one order.
 */
#include "ui/settings/LanguageSettings.h"

#include "model/DictationLanguages.h"
#include "model/Prefs.h"
#include "speech/FileTranscriber.h"
#include "speech/WhisperLanguages.h"
#include "speechmodels/ModelManager.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace talvo {

namespace {

QString capitalisedWords(const QString& name) {
    QString out = name;
    bool start = true;
    for (QChar& c : out) {
        if (start)
            c = c.toUpper();
        // Only a space begins a new word, and the other letters stay as they are: "haitian creole"
        // becomes "Haitian Creole".
        start = c == u' ';
    }
    return out;
}

// The language part of a locale identifier: "zh" of zh-Hans_CN, "yue" of yue_HK.
QString languagePart(const QString& localeID) {
    // The first separator ends the language part, and an identifier without one is taken whole, so
    // "EN" gives "en".
    const qsizetype end = localeID.indexOf(QRegularExpression(QStringLiteral("[-_@.]")));
    return (end < 0 ? localeID : localeID.first(end)).toLower();
}

} // namespace

FavouriteLanguagesModel::FavouriteLanguagesModel(Prefs& prefs, QObject* parent)
    : QAbstractListModel(parent), m_prefs(prefs) {
    connect(&prefs, &Prefs::favoriteLanguagesChanged, this, &FavouriteLanguagesModel::favouritesChanged);
}

int FavouriteLanguagesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FavouriteLanguagesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Rows here are {id, name}, the reverse of LanguageSettings::whisperItems(), which holds
    // {name, code}.
    const auto& [id, name] = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return id;
    case NameRole:
        return name;
    case CommandsRole:
        return LanguageSettings::hasCommands(id);
    case OnRole:
        // Looked up on each call instead of being stored in the row, which is why
        // favouritesChanged() has only to announce the role.
        return m_prefs.favoriteLanguages().contains(id);
    default:
        return {};
    }
}

QHash<int, QByteArray> FavouriteLanguagesModel::roleNames() const {
    return {{IdRole, "languageId"}, {NameRole, "name"}, {CommandsRole, "commands"}, {OnRole, "on"}};
}

void FavouriteLanguagesModel::setOn(int row, bool on) {
    if (row < 0 || row >= rowCount())
        return;
    // `row` counts the filtered rows on screen, so it is turned into an id before the stored list
    // is touched. Favourites that the filter hides stay in that list.
    const QString& id = m_rows[row].first;
    QStringList favourites = m_prefs.favoriteLanguages();
    if (on) {
        // Keeps a language from being listed twice when a toggle reports a state it already has.
        if (favourites.contains(id))
            return;
        favourites.append(id);
    } else {
        favourites.removeAll(id);
    }
    m_prefs.setFavoriteLanguages(favourites);
}

// Expects each id at most once, since membership is tested with sets. Filtering [a, b, c, d] down
// to [a, d] removes rows 1 to 2 in one step; clearing the filter inserts b and c there again, and
// the rows for a and d are never touched.
void FavouriteLanguagesModel::show(const QList<std::pair<QString, QString>>& languages) {
    if (languages == m_rows)
        return;
    // Rows that stay keep their delegates (and a focused toggle its focus): only what differs moves, in
    // runs. A filter keeps the order, so the new list is the old one with runs taken out and put back.
    const QSet<QString> wanted = [&languages] {
        QSet<QString> ids;
        for (const auto& row : languages)
            ids.insert(row.first);
        return ids;
    }();
    QSet<QString> present;
    for (const auto& row : m_rows)
        present.insert(row.first);
    // Everything before i already equals the new list, and each pass either extends that stretch,
    // removes a run at i, or gives up and resets.
    qsizetype i = 0;
    while (i < m_rows.size() || i < languages.size()) {
        if (i < m_rows.size() && i < languages.size() && m_rows[i] == languages[i]) {
            ++i;
            continue;
        }
        if (i < m_rows.size() && !wanted.contains(m_rows[i].first)) {
            qsizetype end = i + 1;
            while (end < m_rows.size() && !wanted.contains(m_rows[end].first))
                ++end;
            // `end` is one past the run, while Qt expects the last row itself, hence end - 1.
            beginRemoveRows({}, int(i), int(end - 1));
            // Keeps `present` equal to the ids in m_rows. i stays where it is, because the row
            // after the run has moved into its place.
            for (qsizetype k = i; k < end; ++k)
                present.remove(m_rows[k].first);
            m_rows.remove(i, end - i);
            endRemoveRows();
            continue;
        }
        // Reached when the row at i is to stay but does not match. Going from [a, b] to [b, a], b
        // is already shown further down, so no insertion can help. A language whose name alone
        // changed ends here too, because its pair differs while its id is present.
        if (i >= languages.size() || present.contains(languages[i].first)) {
            // The order changed (the engine's languages did): start over.
            beginResetModel();
            m_rows = languages;
            endResetModel();
            return;
        }
        qsizetype end = i + 1;
        // The run of new languages stops at the first id already shown, which is then compared at
        // its new position.
        while (end < languages.size() && !present.contains(languages[end].first))
            ++end;
        beginInsertRows({}, int(i), int(end - 1));
        for (qsizetype k = i; k < end; ++k) {
            m_rows.insert(k, languages[k]);
            present.insert(languages[k].first);
        }
        endInsertRows();
        // The inserted rows are copies of the new list, so they need no second comparison.
        i = end;
    }
}

QStringList FavouriteLanguagesModel::ids() const {
    QStringList ids;
    for (const auto& row : m_rows)
        ids << row.first;
    return ids;
}

void FavouriteLanguagesModel::favouritesChanged() {
    // An empty list has no first or last index to report. Otherwise all rows are announced, as the
    // signal does not say which favourite changed.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {OnRole});
}

bool LanguageSettings::hasCommands(const QString& localeID) {
    // Compared by language part, so "pt_BR" counts as "pt". The caption under "Dictate in" names
    // these same twelve languages and has to change along with them.
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"),
                                   QStringLiteral("de"), QStringLiteral("it"), QStringLiteral("pt"),
                                   QStringLiteral("nl"), QStringLiteral("hi"), QStringLiteral("zh"),
                                   QStringLiteral("yue"), QStringLiteral("ja"), QStringLiteral("ko")};
    return codes.contains(languagePart(localeID));
}

const QList<std::pair<QString, QString>>& LanguageSettings::whisperItems() {
    // Built once and then fixed, because the picker's indexes refer to positions in this list.
    static const QList<std::pair<QString, QString>> items = [] {
        QList<std::pair<QString, QString>> names;
        for (const WhisperLanguage& language : whisperLanguageTable())
            names.append({capitalisedWords(language.name), language.code});
        std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Prepended after sorting so that they stay on top: the entry with empty texts becomes the
        // divider at index 1, automatic detection lands at index 0, and the names start at index
        // 2.
        names.prepend({QString(), QString()});
        names.prepend({QStringLiteral("Detect automatically"), QStringLiteral("auto")});
        return names;
    }();
    return items;
}

LanguageSettings::LanguageSettings(Services services, QObject* parent)
    : SettingsTab(QStringLiteral("Languages"), QStringLiteral("globe"), parent), m_services(std::move(services)),
      m_picker(new ModelPickerModel(*m_services.models, this)),
      m_favourites(new FavouriteLanguagesModel(*m_services.prefs, this)) {
    Prefs* prefs = m_services.prefs;
    ModelManager* models = m_services.models;
    // Decides both whether the Whisper section shows and how the classic section is titled. The
    // callable reports installed models only, whereas whisperOffered() also counts a download in
    // progress.
    const auto whisperInUse = [prefs, models] {
        return usesWhisper(*prefs, [models] { return models->firstInstalledModelID().has_value(); });
    };

    addSection(fixed(QStringLiteral("Speech model")),
               {slotRow(QStringLiteral("modelPicker")),
                captionRow(QStringLiteral("Models download once and then run offline on your computer. Until one "
                                          "is ready, Talvo uses the classic recogniser."))});

    FormRow whisper;
    whisper.kind = FormRow::Kind::picker;
    whisper.text = QStringLiteral("Language");
    whisper.key = QStringLiteral("whisperLanguage");
    whisper.options = [] {
        QVariantList options;
        for (const auto& [name, code] : whisperItems())
            options << (code.isEmpty() ? pickerDivider() : pickerItem(name));
        return options;
    };
    // Names that share a code select the same language: the tokenizer's own name stands for it.
    whisper.current = [prefs] {
        const QString stored = prefs->whisperLanguage();
        // 0 is the position whisperItems() gives to automatic detection.
        if (stored == u"auto")
            return 0;
        // Goes from code to table name to item, not straight from code to item. If "spanish" and
        // "castilian" share "es" and "spanish" comes first in the table, a search of the sorted
        // items by code would stop at "Castilian".
        for (const WhisperLanguage& language : whisperLanguageTable()) {
            if (language.code == stored) {
                const QString name = capitalisedWords(language.name);
                const auto& items = whisperItems();
                for (qsizetype i = 0; i < items.size(); ++i) {
                    if (items[i].first == name)
                        return int(i);
                }
            }
        }
        // A stored code that the table lacks selects nothing.
        return -1;
    };
    whisper.choose = [prefs](int index) { prefs->setWhisperLanguage(whisperItems().at(index).second); };
    addSection(fixed(QStringLiteral("Whisper")),
               {whisper,
                captionRow(QStringLiteral(
                    "Whisper understands 99 languages and recognises which one you're speaking, so you can switch "
                    "mid-day without changing anything. Pick a language only if detection gets it wrong (for "
                    "example Hinglish → English or Hindi)."))},
               whisperInUse);

    FormRow dictateIn;
    dictateIn.kind = FormRow::Kind::picker;
    dictateIn.text = QStringLiteral("Dictate in");
    dictateIn.key = dictateIn.text;
    // The stored language always has an item, also when the engine does not support it: it is never
    // rewritten behind the user's back.
    const auto dictationItems = [this, prefs] {
        // With en_US supported and fr_FR stored, the items are en_US and fr_FR and the current
        // index is 1. The extra item disappears once a supported language is chosen. All three
        // closures below use this list, so their indexes agree.
        QStringList ids = m_supported;
        if (!ids.contains(prefs->localeID()))
            ids << prefs->localeID();
        return ids;
    };
    dictateIn.options = [this, dictationItems] {
        QVariantList options;
        for (const QString& id : dictationItems())
            options << pickerItem(displayName(id));
        return options;
    };
    dictateIn.current = [prefs, dictationItems] { return int(dictationItems().indexOf(prefs->localeID())); };
    dictateIn.choose = [prefs, dictationItems](int index) { prefs->setLocaleID(dictationItems().at(index)); };
    addSection(
        [whisperInUse] {
            // Evaluated anew on refresh, so the title follows a change of engine or an installed
            // model.
            return whisperInUse() ? QStringLiteral("Classic engine (when Whisper is off)") : QStringLiteral("Language");
        },
        {dictateIn,
         captionRow(QStringLiteral(
             "Switch quickly with Ctrl+Shift+L or from the tray menu. Spoken punctuation and clean-up work in "
             "English, Spanish, French, German, Italian, Portuguese, Dutch, Hindi, Chinese, Cantonese, Japanese "
             "and Korean; other languages are transcribed as spoken."))});

    addSection(fixed(QStringLiteral("Languages you switch between")), {slotRow(QStringLiteral("favourites"))});

    for (auto signal : {&Prefs::engineChanged, &Prefs::whisperLanguageChanged, &Prefs::localeIDChanged})
        refreshOn(prefs, signal);
    // refreshOn() covers the form rows; the favourites are a separate model, so the same signals
    // are also connected to updateOffered() below. The Whisper language and the locale do not
    // affect which favourites are offered.
    refreshOn(models, &ModelManager::statesChanged);
    // Installing a model, or choosing another engine, changes which languages there are to pick.
    connect(prefs, &Prefs::engineChanged, this, &LanguageSettings::updateOffered);
    connect(models, &ModelManager::statesChanged, this, &LanguageSettings::updateOffered);
    // Has to come before updateOffered(), which copies this list when Whisper is not offered.
    m_supported = m_services.supportedLanguages();
    updateOffered();
}

bool LanguageSettings::whisperOffered() const {
    const SpeechEngineChoice engine = m_services.prefs->engine();
    if (engine != SpeechEngineChoice::automatic && engine != SpeechEngineChoice::whisper)
        return false;
    // A running download is enough, so the full list can be ticked while the first model is still
    // on its way.
    return m_services.models->firstInstalledModelID().has_value() || m_services.models->isDownloadingAny();
}

void LanguageSettings::updateOffered() {
    QStringList offered;
    if (whisperOffered()) {
        // One entry per code: the tokenizer's own name stands for the names that share it.
        QStringList codes;
        for (const WhisperLanguage& language : whisperLanguageTable())
            if (!codes.contains(language.code))
                codes << language.code;
        // Sorted by the names the user sees and not by code, using the cached names from
        // displayName().
        offered = FileTranscriber::sortedByDisplayName(codes, [this](const QString& id) { return displayName(id); });
    } else {
        offered = m_supported;
    }
    m_offered = offered;
    updateFavourites();
}

// Names are kept for the life of the tab, because sorting and every keystroke in the filter ask
// for them again.
QString LanguageSettings::displayName(const QString& id) const {
    auto it = m_names.constFind(id);
    if (it == m_names.constEnd()) {
        // Getting the id itself back is taken to mean that there is no name for it. If the table
        // has none either, the id is what the user sees.
        QString name = m_services.displayName(id);
        // A Whisper code the locale data does not know ("jw", Whisper's Javanese) has its table's name.
        if (name == id) {
            for (const WhisperLanguage& language : whisperLanguageTable())
                if (language.code == id) {
                    name = capitalisedWords(language.name);
                    break;
                }
        }
        it = m_names.insert(id, name);
    }
    return *it;
}

void LanguageSettings::setFilter(const QString& filter) {
    if (filter == m_filter)
        return;
    m_filter = filter;
    emit filterChanged();
    updateFavourites();
}

QStringList LanguageSettings::filteredLanguages() const {
    // Blanks alone count as no filter. The text may match the name or the id: "DE " becomes "de"
    // and finds German through its id, along with any name containing "de".
    const QString query = m_filter.trimmed().toLower();
    if (query.isEmpty())
        return m_offered;
    QStringList passed;
    for (const QString& id : m_offered) {
        if (displayName(id).toLower().contains(query) || id.toLower().contains(query))
            passed << id;
    }
    return passed;
}

void LanguageSettings::updateFavourites() {
    QList<std::pair<QString, QString>> rows;
    const QStringList passed = filteredLanguages();
    for (const QString& id : passed)
        rows.append({id, displayName(id)});
    m_favourites->show(rows);

    // A short list says why, and how to get more; a filter that finds nothing says so.
    QString note;
    const bool whisper = whisperOffered();
    // Only a filter can cause this note: when no languages are offered at all, nothing is said
    // about a match.
    if (passed.isEmpty() && !m_offered.isEmpty())
        note = QStringLiteral("No language matches “%1”.").arg(m_filter.trimmed());
    if (!whisper) {
        const QString more = QStringLiteral("The classic recogniser understands English only. For other "
                                            "languages, download a Whisper model above: it knows 99.");
        // Both reasons can apply. A filter without matches while Whisper is not offered gives the
        // two sentences joined by a space.
        note = note.isEmpty() ? more : note + u' ' + more;
    }
    if (note != m_listNote) {
        m_listNote = note;
        emit listNoteChanged();
    }
}

void LanguageSettings::appeared() {
    // The engine's languages may have changed with an installed model.
    m_supported = m_services.supportedLanguages();
    // Runs before the base class, so the list and the note are up to date when the tab's own
    // handling starts. The filter text is kept and applied to the new languages.
    updateOffered();
    SettingsTab::appeared();
}

} // namespace talvo
