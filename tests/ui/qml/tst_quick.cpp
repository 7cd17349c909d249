// Quick Test of the kit and the shell: clicks, hover and keys on the real QML over the gallery's rig.
// Each test file gets a fresh rig; the tests reach it through the `rig` context object.

#include "model/AppState.h"
#include "model/Library.h"
#include "ui/history/HistoryModel.h"
#include "ui/gallery/ShellRig.h"
#include "ui/kit/Toast.h"
#include "ui/overview/OverviewModel.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"

#include <QDropEvent>
#include <QMimeData>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>

#include <algorithm>
#include <memory>

using namespace talvo;

/// What a QML test may ask of the rig.
class RigAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(talvo::ShellModel* shell READ shell CONSTANT)
    Q_PROPERTY(QString clipboard READ clipboard)
    Q_PROPERTY(int settingsOpened READ settingsOpened)
    Q_PROPERTY(talvo::OverviewModel* overview READ overview CONSTANT)
    Q_PROPERTY(int filesChosen READ filesChosen)
    Q_PROPERTY(talvo::HistoryModel* history READ history CONSTANT)
public:
    explicit RigAccess(ShellRig& rig) : m_rig(rig) {}
    ShellModel* shell() const { return m_rig.shell.get(); }
    QString clipboard() const {
        return m_rig.pasteboard.content.isEmpty()
                   ? QString()
                   : QString::fromUtf8(m_rig.pasteboard.content[0].value(QStringLiteral("text/plain")));
    }
    int settingsOpened() const { return m_rig.settingsOpened; }
    OverviewModel* overview() const { return m_rig.overview.get(); }
    int filesChosen() const { return m_rig.filesChosen; }
    HistoryModel* history() const { return m_rig.history.get(); }
    /// Adds the gallery's example dictations (one whose clean-up changed it, one with a clip, ...) on top.
    Q_INVOKABLE void addHistoryExamples() {
        const auto examples = fixture::historyExamples(m_rig.clock.now(), m_rig.library->dictationAudioFolder());
        for (auto it = examples.crbegin(); it != examples.crend(); ++it)
            m_rig.library->addDictation(*it);
    }
    Q_INVOKABLE int dictationCount() const { return int(m_rig.library->dictations().size()); }
    /// A new dictation, as one that arrives while the page is open; its id.
    Q_INVOKABLE QString addDictation(const QString& text) {
        const Dictation d{QUuid::createUuid(), m_rig.clock.now(), text, text, std::nullopt, std::nullopt, 0,
                          std::nullopt};
        m_rig.library->addDictation(d);
        return d.id.toString(QUuid::WithoutBraces);
    }
    Q_INVOKABLE void deleteDictation(const QString& id) { m_rig.library->deleteDictations({QUuid(id)}); }
    Q_INVOKABLE bool hasDictation(const QString& id) const {
        const QUuid wanted(id);
        const auto& all = m_rig.library->dictations();
        return std::any_of(all.cbegin(), all.cend(), [&](const Dictation& d) { return d.id == wanted; });
    }
    /// Focuses the library's dictation at `index`, as the overview's history card does.
    Q_INVOKABLE QString focusDictation(int index) {
        const QUuid id = m_rig.library->dictations().at(index).id;
        m_rig.appState->setFocusedDictation(id);
        return id.toString(QUuid::WithoutBraces);
    }
    Q_INVOKABLE QStringList shownFiles() const { return m_rig.fileManager.shown; }
    Q_INVOKABLE QString focusedDictation() const {
        return m_rig.appState->focusedDictation().toString(QUuid::WithoutBraces);
    }
    Q_INVOKABLE QString toastMessage() const { return m_rig.toast->message(); }
    Q_INVOKABLE void advanceToastClock(int ms) { m_rig.timers.advance(std::chrono::milliseconds(ms)); }
    Q_INVOKABLE QString section() const { return rawValue(m_rig.appState->sidebar()); }

    // A drag from another application, delivered to the window as the platform delivers it: an enter
    // when it first comes over the window, then moves, and a leave or a drop. `urls` empty: a drag of
    // plain text.
    /// Moves the drag over `item` at (`x`, `y`) in its coordinates; true when the target there takes it.
    Q_INVOKABLE bool dragOver(QQuickItem* item, qreal x, qreal y, const QStringList& urls) {
        QQuickWindow* window = item->window();
        const QPoint at = item->mapToScene(QPointF(x, y)).toPoint();
        auto data = mimeData(urls);
        if (m_dragWindow != window) {
            QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &enter);
            m_dragWindow = window;
        }
        QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        m_dragData = std::move(data);
        return move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
    }
    /// The drag leaves the window.
    Q_INVOKABLE void dragLeave() {
        if (!m_dragWindow)
            return;
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(m_dragWindow, &leave);
        m_dragWindow = nullptr;
        m_dragData.reset();
    }
    /// Drops where the drag is, over `item` at (`x`, `y`); true when the drop was taken.
    Q_INVOKABLE bool drop(QQuickItem* item, qreal x, qreal y, const QStringList& urls) {
        dragOver(item, x, y, urls);
        QDropEvent event(item->mapToScene(QPointF(x, y)), Qt::CopyAction, m_dragData.get(), Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(m_dragWindow, &event);
        m_dragWindow = nullptr;
        m_dragData.reset();
        return event.isAccepted();
    }

private:
    static std::unique_ptr<QMimeData> mimeData(const QStringList& urls) {
        auto data = std::make_unique<QMimeData>();
        if (urls.isEmpty()) {
            data->setText(QStringLiteral("some words"));
        } else {
            QList<QUrl> list;
            for (const QString& url : urls)
                list << QUrl(url);
            data->setUrls(list);
        }
        return data;
    }

    ShellRig& m_rig;
    QQuickWindow* m_dragWindow = nullptr;
    std::unique_ptr<QMimeData> m_dragData;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        // Quick Test gives each file a new engine: the rig lives as long as the engine.
        auto* rig = new ShellRig(fixture::typical);
        connect(engine, &QObject::destroyed, [rig] { delete rig; });
        // The rig's own engine is not the one under test: attach the kit to Quick Test's.
        attachQml(*engine, *rig->kit);
        auto* access = new RigAccess(*rig);
        access->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("rig"), access);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_quick, Setup)

#include "tst_quick.moc"
