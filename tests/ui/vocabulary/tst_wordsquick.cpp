// Quick Test of the Words page: keys, focus and the edit sheet on the real QML, over the gallery's rig
// with an empty library. The tests reach the rig through the `rig` context object.

#include "fakes/Slowdown.h"
#include "model/Library.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"
#include "ui/vocabulary/VocabularyModel.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

using namespace talvo;

/// What a QML test may ask of the rig; lists are written as "written|heard" and "trigger|text".
class WordsAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(talvo::VocabularyModel* words READ words CONSTANT)
    Q_PROPERTY(talvo::ShellModel* shell READ shell CONSTANT)
public:
    explicit WordsAccess(ShellRig& rig) : m_rig(rig) {}
    VocabularyModel* words() const { return m_rig.vocabulary.get(); }
    ShellModel* shell() const { return m_rig.shell.get(); }

    Q_INVOKABLE void setDictionary(const QStringList& rows) {
        QList<DictionaryEntry> list;
        for (const QString& row : rows)
            list << DictionaryEntry{QUuid::createUuid(), row.section(u'|', 1), row.section(u'|', 0, 0)};
        m_rig.library->setDictionary(list);
    }
    Q_INVOKABLE QStringList dictionary() const {
        QStringList out;
        for (const DictionaryEntry& e : m_rig.library->dictionary())
            out << e.written + u'|' + e.heard;
        return out;
    }
    Q_INVOKABLE void setSnippets(const QStringList& rows) {
        QList<Snippet> list;
        for (const QString& row : rows)
            list << Snippet{QUuid::createUuid(), row.section(u'|', 0, 0), row.section(u'|', 1)};
        m_rig.library->setSnippets(list);
    }
    Q_INVOKABLE QStringList snippets() const {
        QStringList out;
        for (const Snippet& s : m_rig.library->snippets())
            out << s.trigger + u'|' + s.text;
        return out;
    }
    /// `ms` milliseconds of a plain build, in this one.
    Q_INVOKABLE int scaledMs(int ms) const { return test::scaledMs(ms); }
    Q_INVOKABLE QString snippetId(int index) const {
        return m_rig.library->snippets().value(index).id.toString(QUuid::WithoutBraces);
    }

private:
    ShellRig& m_rig;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        auto* rig = new ShellRig(fixture::empty);
        connect(engine, &QObject::destroyed, [rig] { delete rig; });
        attachQml(*engine, *rig->kit);
        auto* access = new WordsAccess(*rig);
        access->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("rig"), access);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_wordsquick, Setup)

#include "tst_wordsquick.moc"
