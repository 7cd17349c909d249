/*
 * Builds the menu actions from a table and from the list of sidebar sections, and finds or
 * triggers them by object name. The constructor turns each table row into a QAction that calls a
 * ShellActions method, then adds one action per section. Since a trigger by name fires the same
 * QAction as a click in the menu, both run the same code. The actions keep a plain pointer to the
 * ShellActions object, which must outlive them.
 */
#include "app/MenuCommands.h"

#include "app/ShellActions.h"
#include "app/launch/CommandNames.h"

#include <QAction>
#include <QKeySequence>

#include <functional>
#include <optional>

namespace talvo {

namespace {

enum class Group { application, file, view };

struct Entry {
    Group group;
    /// None: a separator.
    std::optional<Command> command;
    // An empty string gives an empty key sequence, which means no shortcut.
    const char* shortcut;
    // A plain function pointer, so the lambdas in the table must not capture anything. It is null
    // for separators.
    void (*run)(ShellActions&);
};

// In menu order. Ctrl+Alt+L, the obvious key for the language, locks the screen on common desktops and
// never reaches an application, so it takes Ctrl+Shift+L.
const Entry entries[] = {
    {Group::application, Command::checkForUpdates, "", [](ShellActions& a) { a.checkForUpdates(); }},
    {Group::application, Command::quit, "Ctrl+Q", [](ShellActions& a) { a.quit(); }},
    {Group::file, Command::ask, "Ctrl+J", [](ShellActions& a) { a.showSection(SidebarItem::ask, true); }},
    {Group::file, Command::toggleDictation, "Ctrl+Shift+D", [](ShellActions& a) { a.toggleHandsFree(); }},
    {Group::file, std::nullopt, "", nullptr},
    {Group::file, Command::recordMeeting, "Ctrl+Shift+R",
     [](ShellActions& a) { a.startRecording(RecordingKind::meeting); }},
    {Group::file, Command::newVoiceNote, "Ctrl+Shift+N",
     [](ShellActions& a) { a.startRecording(RecordingKind::note); }},
    {Group::file, Command::stopRecording, "Ctrl+.", [](ShellActions& a) { a.stopRecording(); }},
    {Group::file, Command::bookmark, "Ctrl+Shift+B", [](ShellActions& a) { a.bookmark(); }},
    {Group::file, std::nullopt, "", nullptr},
    {Group::file, Command::nextLanguage, "Ctrl+Shift+L", [](ShellActions& a) { a.cycleLanguage(); }},
    {Group::file, std::nullopt, "", nullptr},
    {Group::file, Command::transcribeFile, "Ctrl+O", [](ShellActions& a) { a.chooseFilesToTranscribe(); }},
    {Group::file, Command::transcribeClipboardLink, "Ctrl+Shift+V",
     [](ShellActions& a) { a.transcribeLinkFromClipboard(); }},
};

QAction* makeAction(QObject* owner, const QString& name, const QString& title, const QKeySequence& shortcut,
                    std::function<void()> run) {
    auto* action = new QAction(owner);
    // An empty name stands for a separator. Returning here leaves it without a name or a
    // connection, so the null `run` of its table row is never called.
    if (name.isEmpty()) {
        action->setSeparator(true);
        return action;
    }
    // Menus read a single "&" as a mnemonic mark.
    action->setText(QString(title).replace(u'&', QLatin1String("&&")));
    action->setObjectName(name);
    action->setShortcut(shortcut);
    // The shortcut works from every window of the application, not just the one whose menu holds
    // the action.
    action->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(action, &QAction::triggered, owner, [run = std::move(run)] { run(); });
    return action;
}

} // namespace

MenuCommands::MenuCommands(ShellActions& actions, QObject* parent) : QObject(parent) {
    ShellActions* a = &actions;
    for (const Entry& entry : entries) {
        QList<QAction*>& group = entry.group == Group::application ? m_application : m_file;
        auto run = entry.run;
        QAction* action =
            makeAction(this, entry.command ? commandName(*entry.command) : QString(),
                       entry.command ? commandTitle(*entry.command) : QString(),
                       QKeySequence(QString::fromLatin1(entry.shortcut)), [a, run] { run(*a); });
        // A separator's empty optional compares unequal to any command, so only the quit entry
        // gets the role.
        if (entry.command == Command::quit)
            action->setMenuRole(QAction::QuitRole);
        group << action;
    }
    // Shortcuts follow the order of allSidebarItems: the first section gets Ctrl+1, the second
    // Ctrl+2. Reordering the sections therefore moves their shortcuts. These entries switch the
    // section without raising the window.
    int position = 1;
    for (SidebarItem item : allSidebarItems)
        m_view << makeAction(this, commandName(item), title(item),
                             QKeySequence(QStringLiteral("Ctrl+%1").arg(position++)),
                             [a, item] { a->showSection(item, false); });
}

QStringList MenuCommands::names() {
    return commandNames();
}

QAction* MenuCommands::action(const QString& name) const {
    // Separators have an empty object name, so without the check an empty `name` would find the
    // first of them.
    for (const QList<QAction*>* group : {&m_application, &m_file, &m_view})
        for (QAction* action : *group)
            if (!action->isSeparator() && action->objectName() == name)
                return action;
    return nullptr;
}

// True means that the entry exists and was triggered, not that it had an effect: a recording
// command returns true even while there is no recorder.
bool MenuCommands::trigger(const QString& name) const {
    QAction* entry = action(name);
    if (!entry)
        return false;
    entry->trigger();
    return true;
}

} // namespace talvo
