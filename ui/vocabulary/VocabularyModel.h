#pragma once

// The Words page: which of its three sections shows, the tidy-up of blank entries each time the page is
// shown, and the models of the Try-it card and the sections. Main thread only.

#include "ui/vocabulary/CommandsModel.h"
#include "ui/vocabulary/DictionaryModel.h"
#include "ui/vocabulary/SnippetsModel.h"
#include "ui/vocabulary/TryItModel.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace talvo {

class VocabularyModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    /// The index of the shown section in `sections`.
    Q_PROPERTY(int section READ section WRITE setSection NOTIFY sectionChanged FINAL)
    /// The sections' titles, in the switch's order.
    Q_PROPERTY(QStringList sections READ sections CONSTANT FINAL)
    Q_PROPERTY(talvo::DictionaryModel* dictionary READ dictionary CONSTANT FINAL)
    Q_PROPERTY(talvo::SnippetsModel* snippets READ snippets CONSTANT FINAL)
    Q_PROPERTY(talvo::CommandsModel* commands READ commands CONSTANT FINAL)
    Q_PROPERTY(talvo::TryItModel* tryIt READ tryIt CONSTANT FINAL)

public:
    enum class Section { dictionary, snippets, commands };
    /// The section's title, which is also its raw value.
    static QString rawValue(Section section);
    /// The section whose raw value is exactly `raw`, or nothing.
    static std::optional<Section> sectionFromRaw(const QString& raw);

    /// The try-it card's services; its library and settings are the page's.
    explicit VocabularyModel(TryItModel::Services services, QObject* parent = nullptr);

    int section() const { return int(m_section); }
    void setSection(int section);
    QStringList sections() const;
    DictionaryModel* dictionary() const { return m_dictionary; }
    SnippetsModel* snippets() const { return m_snippets; }
    CommandsModel* commands() const { return m_commands; }
    TryItModel* tryIt() const { return m_tryIt; }

    /// The page was shown (anew): it opens on the dictionary with an empty sample and no row editing, and
    /// entries without a word and snippets without a trigger or a text are removed. A list with nothing to remove is left
    /// alone and not written.
    Q_INVOKABLE void pageShown();

signals:
    void sectionChanged();

private:
    Library& m_library;
    Section m_section = Section::dictionary;
    DictionaryModel* m_dictionary;
    SnippetsModel* m_snippets;
    CommandsModel* m_commands;
    TryItModel* m_tryIt;
};

} // namespace talvo
