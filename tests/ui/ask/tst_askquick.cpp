// Quick Test of the Ask page: keys, the send button, the scroll and the focus after an answer and the
// Copy action, on the real QML over the gallery's rig with an empty library and the stub model. The
// tests reach the rig through the `rig` context object.

#include "model/Library.h"
#include "ui/ask/AskModel.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

using namespace talvo;

/// What a QML test may ask of the rig.
class AskAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(talvo::AskModel* ask READ ask CONSTANT)
    Q_PROPERTY(talvo::ShellModel* shell READ shell CONSTANT)
public:
    explicit AskAccess(ShellRig& rig) : m_rig(rig) {}
    AskModel* ask() const { return m_rig.ask.get(); }
    ShellModel* shell() const { return m_rig.shell.get(); }

    /// Empties the library and the clipboard and sets what the model answers.
    Q_INVOKABLE void reset(const QString& reply) {
        m_rig.library->clearDictations();
        m_rig.pasteboard.content.clear();
        m_rig.languageModel.reply = reply;
        m_rig.languageModel.gate.open();
    }
    Q_INVOKABLE void dictate(const QString& text) {
        Dictation d;
        d.id = QUuid::createUuid();
        d.date = m_rig.clock.now().addDays(-1);
        d.text = d.rawText = text;
        d.appName = QStringLiteral("Firefox");
        m_rig.library->addDictation(d);
    }
    /// Holds the model's answers until `release`.
    Q_INVOKABLE void hold() { m_rig.languageModel.gate.close(); }
    Q_INVOKABLE void release() { m_rig.languageModel.gate.open(); }
    Q_INVOKABLE bool waiting() const { return m_rig.languageModel.gate.hasWaiters(); }
    /// The clipboard's items as "type=text", in order.
    Q_INVOKABLE QStringList clipboard() const {
        QStringList out;
        for (const PasteboardItem& item : m_rig.pasteboard.content)
            for (auto it = item.cbegin(); it != item.cend(); ++it)
                out << it.key() + u'=' + QString::fromUtf8(it.value());
        return out;
    }

private:
    ShellRig& m_rig;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The chips' dates in a known order ("Mar 11").
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto* rig = new ShellRig(fixture::empty);
        connect(engine, &QObject::destroyed, [rig] { delete rig; });
        attachQml(*engine, *rig->kit);
        auto* access = new AskAccess(*rig);
        access->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("rig"), access);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_askquick, Setup)

#include "tst_askquick.moc"
