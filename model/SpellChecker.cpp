/*
 * Picks one Hunspell dictionary at construction and checks words against it. The constructor
 * settles the dictionary, its name and its encoding, and nothing here changes them later. Each
 * check splits the text, encodes every word to suit the dictionary and stops at the first one
 * Hunspell rejects.
 */
#include "model/SpellChecker.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <hunspell.hxx>

namespace talvo {

namespace {

// The base path ("…/de_DE") of the best dictionary for `localeId`, or empty.
QString findDictionary(const QStringList& folders, const QString& localeId) {
    // Cuts the locale at its first separator, so "de_DE" and "de-DE" both give "de".
    const QString language = localeId.section(u'_', 0, 0).section(u'-', 0, 0);
    const auto exists = [](const QString& base) {
        return QFileInfo::exists(base + u".aff"_qs) && QFileInfo::exists(base + u".dic"_qs);
    };
    QStringList wanted = {QString(localeId).replace(u'-', u'_')};
    for (const QString& folder : folders) {
        const QStringList sameLanguage =
            QDir(folder).entryList({language + u"_*.dic"_qs, language + u".dic"_qs}, QDir::Files, QDir::Name);
        for (const QString& file : sameLanguage)
            wanted.append(QFileInfo(file).completeBaseName());
    }
    wanted.append(u"en_US"_qs);
    // Names form the outer loop, so a better name in a later folder beats a poorer one in an
    // earlier folder: de_DE in the second wins over de_AT in the first.
    for (const QString& name : wanted)
        for (const QString& folder : folders)
            if (!name.isEmpty() && exists(QDir(folder).filePath(name)))
                return QDir(folder).filePath(name);
    return QString();
}

} // namespace

SpellChecker::SpellChecker(const QStringList& folders, const QString& localeId) {
    const QString base = findDictionary(folders, localeId);
    if (base.isEmpty())
        return;
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(base + u".aff"_qs).constData(),
                                            QFile::encodeName(base + u".dic"_qs).constData());
    m_name = QFileInfo(base).fileName();
    m_utf8 =
        QString::fromStdString(m_hunspell->get_dict_encoding()).compare(u"UTF-8"_qs, Qt::CaseInsensitive) ==
        0;
}

// Defined here because std::unique_ptr needs the complete Hunspell type to delete it, and the
// header only declares that class.
SpellChecker::~SpellChecker() = default;

QStringList SpellChecker::systemFolders() {
    return QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, u"hunspell"_qs,
                                     QStandardPaths::LocateDirectory);
}

bool SpellChecker::isKnownWord(const QString& text) const {
    if (!m_hunspell)
        return true;
    static const QRegularExpression whitespace(u"\\s+"_qs, QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = text.split(whitespace, Qt::SkipEmptyParts);
    // Held across the whole loop; m_hunspell itself is set only in the constructor, so the test
    // above needs no lock.
    std::lock_guard lock(m_mutex);
    for (QString word : words) {
        // Dictionaries spell contractions with the straight apostrophe.
        word.replace(u'\u2019', u'\'');
        const QByteArray encoded = m_utf8 ? word.toUtf8() : word.toLatin1();
        if (!m_hunspell->spell(encoded.toStdString()))
            return false;
    }
    return true;
}

} // namespace talvo
