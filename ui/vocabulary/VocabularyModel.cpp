/*
 * Holds which section of the page shows and creates the models behind it, all on the same library
 * and settings. The sections' titles and the range check both come from one array. Showing the
 * page resets the section, the sample and the row drafts first, then drops blank entries from the
 * library.
 */
#include "ui/vocabulary/VocabularyModel.h"

#include "model/Library.h"

namespace talvo {

namespace {

// Must keep the order of the enum: setSection casts an index straight to Section, while sections()
// lists the titles in this order.
constexpr VocabularyModel::Section allSections[] = {VocabularyModel::Section::dictionary,
                                                     VocabularyModel::Section::snippets,
                                                     VocabularyModel::Section::commands};

} // namespace

QString VocabularyModel::rawValue(Section section) {
    switch (section) {
    case Section::dictionary:
        return QStringLiteral("Dictionary");
    case Section::snippets:
        return QStringLiteral("Snippets");
    case Section::commands:
        return QStringLiteral("Spoken Commands");
    }
    return {};
}

// The comparison is exact, so "dictionary" in lower case finds nothing.
std::optional<VocabularyModel::Section> VocabularyModel::sectionFromRaw(const QString& raw) {
    for (Section s : allSections) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

// The services are moved only into m_tryIt, which is declared last and so initialised last; the
// other members still read them before that.
VocabularyModel::VocabularyModel(TryItModel::Services services, QObject* parent)
    : QObject(parent), m_library(*services.library),
      m_dictionary(new DictionaryModel(*services.library, this)),
      m_snippets(new SnippetsModel(*services.library, this)), m_commands(new CommandsModel(*services.prefs, this)),
      m_tryIt(new TryItModel(std::move(services), this)) {}

void VocabularyModel::setSection(int section) {
    // Indices outside 0 to 2 are ignored, and choosing the shown section again emits nothing.
    if (section < 0 || section >= int(std::size(allSections)) || section == int(m_section))
        return;
    m_section = Section(section);
    emit sectionChanged();
}

QStringList VocabularyModel::sections() const {
    QStringList out;
    for (Section s : allSections)
        out << rawValue(s);
    return out;
}

void VocabularyModel::pageShown() {
    setSection(int(Section::dictionary));
    m_tryIt->setInput({});
    // A row's unfinished edit lives with the row, which went with the page.
    m_dictionary->dropDrafts();

    QList<DictionaryEntry> dictionary = m_library.dictionary();
    if (dictionary.removeIf([](const DictionaryEntry& e) { return e.written.trimmed().isEmpty(); }) > 0)
        m_library.setDictionary(dictionary);
    QList<Snippet> snippets = m_library.snippets();
    if (snippets.removeIf([](const Snippet& s) { return s.trigger.trimmed().isEmpty() || s.text.trimmed().isEmpty(); }) > 0)
        m_library.setSnippets(snippets);
}

} // namespace talvo
