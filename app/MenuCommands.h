#pragma once

// The application's own menu entries, as actions for the main window's menu bar to adopt, in three
// groups: after About, in the File menu, in the View menu. Their shortcuts work while Talvo is the
// active application. No entry is ever disabled: whether a request applies is up to what it calls.
// The desktop actions and `talvo --action NAME` reach the same entries by their object names.
// Main thread only.

#include <QList>
#include <QObject>
#include <QStringList>

class QAction;

namespace talvo {

class ShellActions;

class MenuCommands : public QObject {
    Q_OBJECT
public:
    explicit MenuCommands(ShellActions& actions, QObject* parent = nullptr);

    /// Every entry's object name, in menu order; known without making the entries.
    static QStringList names();

    /// "Check for Updates…", then Quit.
    const QList<QAction*>& applicationGroup() const { return m_application; }
    /// The recording, dictation and transcription entries; separators are separator actions.
    const QList<QAction*>& fileGroup() const { return m_file; }
    /// One entry per main-window section, in sidebar order.
    const QList<QAction*>& viewGroup() const { return m_view; }

    /// The entry with this object name, or null.
    QAction* action(const QString& name) const;
    /// Triggers the named entry; false when there is none.
    bool trigger(const QString& name) const;

private:
    QList<QAction*> m_application;
    QList<QAction*> m_file;
    QList<QAction*> m_view;
};

} // namespace talvo
