#pragma once

// The keyboard port over the kernel's keyboards (/dev/input/event*, libevdev), for desktops that give
// no global keys to their applications (Wayland): every key is seen, a lone modifier included, whatever
// window has the focus. It needs read access to the device nodes (the `input` group). Keyboards that
// are plugged in later are opened as their nodes appear (inotify on the folder), and one unplugged
// while a key is down releases that key. Modifier flags count the keys held on all keyboards together.
// The keys are the kernel's, before the desktop's layout: a key the user moved in the desktop's
// settings is seen where it physically is. Main thread only.

#include "platform/KeyboardAccess.h"
#include "platform/KeyboardTap.h"
#include "platform/linux/EvdevKeyboard.h"
#include "platform/linux/KeyTranslator.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace talvo {

class EvdevKeyboardTap : public QObject, public KeyboardTap, public KeyboardAccess {
    Q_OBJECT
public:
    using Opener =
        std::function<std::unique_ptr<EvdevKeyboard>(const QString& path, EvdevKeyboard::OpenError&)>;

    /// Opens the keyboards among the event* nodes of `folder` with `open` and follows the folder from
    /// now on; `status()` tells at once what it found.
    explicit EvdevKeyboardTap(QString folder = QStringLiteral("/dev/input"),
                              Opener open = &EvdevKeyboard::open, QObject* parent = nullptr);
    ~EvdevKeyboardTap() override;

    /// Keeps `handler` and delivers every key from now on; true while the folder is followed, even
    /// before a keyboard may be read (one that comes later is used at once; `status()` tells).
    bool install(Handler handler) override;
    bool isInstalled() const override { return bool(m_handler) && m_watch >= 0; }
    void enable() override {}
    /// Keyboards are never grabbed: a grab (EVIOCGRAB) would take every key of that keyboard from the
    /// desktop, typing included. So nothing is kept from the applications and the handler's answer is
    /// not used: with Menu as the trigger the focused application gets Menu too (and may open its
    /// context menu), and an Escape or Return that dictation consumes reaches the focused window as
    /// well. The grabs are only remembered.
    void setGrabs(unsigned grabs) override { m_grabs = grabs; }
    unsigned grabs() const { return m_grabs; }

    /// Works while at least one keyboard is read; otherwise no permission (a node this user may not
    /// read) or no keyboards.
    Status status() const override { return m_status; }
    QString boundTrigger() const override { return {}; }
    /// Looks at the folder again (after a change this program cannot see, such as a new group).
    void requestAccess() override { rescan(); }
    void watch(QObject* context, std::function<void()> changed) override;

    /// The keyboards read now.
    int keyboardCount() const { return int(m_keyboards.size()); }

    /// What the kernel's key code `code` stands for, as the X11 tap's keysyms do.
    static KeyTranslator::Role roleOf(int code);

signals:
    void statusChanged();

private:
    struct Keyboard {
        std::unique_ptr<EvdevKeyboard> device;
        QSocketNotifier* notifier = nullptr;
        std::vector<bool> held;
    };

    void rescan();
    void readFolderChanges();
    void tryOpen(const QString& name);
    void close(const QString& name);
    void readKeyboard(const QString& name);
    void keyChanged(Keyboard& keyboard, int code, int value, KeyTime time);
    void updateStatus();

    QString m_folder;
    Opener m_open;
    int m_watch = -1; // the inotify descriptor
    QSocketNotifier* m_folderNotifier = nullptr;
    std::map<QString, Keyboard> m_keyboards;
    // Nodes that could not be opened, by name, and why.
    std::map<QString, EvdevKeyboard::OpenError> m_refused;
    // How many keyboards hold each key.
    std::vector<int> m_holders;
    KeyTranslator m_translator;
    Handler m_handler;
    unsigned m_grabs = 0;
    Status m_status;
};

} // namespace talvo
