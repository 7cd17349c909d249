/*
 * Merges the key events of every keyboard it can open in a device folder into one translated
 * stream. An inotify watch opens and closes keyboards as nodes come and go, and a socket notifier
 * for each keyboard starts readKeyboard, which passes key changes to keyChanged and so to the
 * handler. Each keyboard has its own held flags, while m_holders counts how many keyboards hold a
 * code; the two must change together or a key sticks or is released early. After nodes are opened,
 * refused or closed, updateStatus works out the overall state again.
 */
#include "platform/linux/EvdevKeyboardTap.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

namespace talvo {

namespace {

const QString fixNoPermission = QStringLiteral("sudo usermod -aG input $USER, then log in again.");

// Buttons (of mice, pads and joysticks) share the key events' type but are no keys.
bool isKey(int code) {
    // Two ranges pass: 1 to 0xff, and 0x160 to 0x2bf. The left mouse button, 0x110, falls in the
    // gap between them.
    return (code > 0 && code < BTN_MISC) || (code >= KEY_OK && code < BTN_TRIGGER_HAPPY);
}

// Leaves out the folder's other entries, such as mouse0 or by-id.
bool isEventNode(const QString& name) {
    return name.startsWith(QLatin1String("event"));
}

// Milliseconds cut to 32 bits: 5 s and 250000 µs give 5250. The value wraps after about 49.7 days,
// and unsigned subtraction still gives the right distance across the wrap.
KeyTime timeOf(const input_event& event) {
    return quint32(quint64(event.input_event_sec) * 1000 + quint64(event.input_event_usec) / 1000);
}

} // namespace

KeyTranslator::Role EvdevKeyboardTap::roleOf(int code) {
    using R = KeyTranslator::Role;
    switch (code) {
    case KEY_LEFTSHIFT:
        return R::shiftLeft;
    case KEY_RIGHTSHIFT:
        return R::shiftRight;
    case KEY_LEFTCTRL:
        return R::controlLeft;
    case KEY_RIGHTCTRL:
        return R::controlRight;
    case KEY_LEFTALT:
        return R::altLeft;
    case KEY_RIGHTALT: // also where a layout makes it AltGr
        return R::altRight;
    case KEY_LEFTMETA:
        return R::superLeft;
    case KEY_RIGHTMETA:
        return R::superRight;
    case KEY_CAPSLOCK:
        return R::capsLock;
    case KEY_NUMLOCK:
        return R::otherModifier;
    case KEY_COMPOSE: // the Menu key
    case KEY_FN:
    case KEY_WAKEUP: // what the Fn key sends on keyboards that report it
        return R::fnKey;
    case KEY_ENTER:
        return R::returnKey;
    case KEY_KPENTER:
        return R::keypadEnter;
    case KEY_ESC:
        return R::escape;
    default:
        return R::other;
    }
}

EvdevKeyboardTap::EvdevKeyboardTap(QString folder, Opener open, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_open(std::move(open)), m_holders(KEY_CNT),
      m_translator(KEY_CNT) {
    // Roles must be set before the rescan below, which may already mark keys as held in the
    // translator.
    for (int code = 0; code < KEY_CNT; ++code)
        m_translator.setRole(code, roleOf(code));

    // The watch starts before the first scan, so a node made in between is not missed. One seen by
    // both is not opened twice, because m_keyboards is checked first.
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch >= 0 && inotify_add_watch(m_watch, QFile::encodeName(m_folder).constData(),
                                          IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                              IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        ::close(m_watch);
        // With -1 install refuses, yet the scan below still runs and sets a status.
        m_watch = -1;
    }
    if (m_watch >= 0) {
        m_folderNotifier = new QSocketNotifier(m_watch, QSocketNotifier::Read, this);
        connect(m_folderNotifier, &QSocketNotifier::activated, this, &EvdevKeyboardTap::readFolderChanges);
    }
    rescan();
}

EvdevKeyboardTap::~EvdevKeyboardTap() {
    // Notifiers go before the descriptors they watch are closed; the keyboards' own descriptors
    // close later, when the map is destroyed.
    delete m_folderNotifier;
    if (m_watch >= 0)
        ::close(m_watch);
    for (auto& [name, keyboard] : m_keyboards)
        delete keyboard.notifier;
}

bool EvdevKeyboardTap::install(Handler handler) {
    if (m_watch < 0)
        return false;
    // Keys pressed before this were tracked but not reported, so the held state is already right
    // when the first event arrives.
    m_handler = std::move(handler);
    return true;
}

void EvdevKeyboardTap::watch(QObject* context, std::function<void()> changed) {
    // The connection ends with `context`. The present status is not reported, only later changes.
    connect(this, &EvdevKeyboardTap::statusChanged, context, std::move(changed));
}

void EvdevKeyboardTap::rescan() {
    // QDir::System is needed for device nodes to be listed.
    const QStringList names =
        QDir(m_folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (auto it = m_keyboards.begin(); it != m_keyboards.end();) {
        // The iterator moves on before close erases the entry it pointed to.
        const QString name = (it++)->first;
        if (!names.contains(name))
            close(name);
    }
    // Old refusals are dropped and those nodes tried again, so rights granted since then take
    // effect.
    m_refused.clear();
    for (const QString& name : names) {
        if (isEventNode(name) && !m_keyboards.count(name))
            tryOpen(name);
    }
    updateStatus();
}

void EvdevKeyboardTap::readFolderChanges() {
    alignas(inotify_event) char buffer[4096];
    bool lost = false;
    for (;;) {
        // The descriptor does not block, so reading goes on until the queue is empty and read
        // fails.
        const ssize_t length = ::read(m_watch, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* change = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length with the name that follows them. Stepping on here keeps each
            // `continue` below from reading the same record again.
            at += ssize_t(sizeof(inotify_event) + change->len);
            if (change->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                lost = true;
                continue;
            }
            const QString name = change->len ? QFile::decodeName(change->name) : QString();
            if (!isEventNode(name))
                continue;
            if (change->mask & (IN_DELETE | IN_MOVED_FROM)) {
                close(name);
                // A node that is gone must not keep the status at noPermission.
                m_refused.erase(name);
            } else if (!m_keyboards.count(name)) {
                // A new node, or new rights on one (udev sets them just after making it).
                tryOpen(name);
            }
        }
    }
    if (lost)
        rescan(); // changes were lost, or the folder itself went away
    else
        updateStatus();
}

void EvdevKeyboardTap::tryOpen(const QString& name) {
    auto error = EvdevKeyboard::OpenError::none;
    std::unique_ptr<EvdevKeyboard> device = m_open(m_folder + u'/' + name, error);
    if (!device) {
        m_refused[name] = error;
        return;
    }
    m_refused.erase(name);
    Keyboard& keyboard = m_keyboards[name];
    keyboard.device = std::move(device);
    keyboard.held.assign(KEY_CNT, false);
    // Keys already down count as held, so that their release is no surprise.
    for (int code : keyboard.device->heldKeys()) {
        if (!isKey(code) || code >= KEY_CNT)
            continue;
        keyboard.held[code] = true;
        // Only the first holder tells the translator, and no event goes to the handler: the press
        // happened before the keyboard was opened.
        if (m_holders[code]++ == 0)
            m_translator.setHeld(code, true);
    }
    keyboard.notifier = new QSocketNotifier(keyboard.device->fd(), QSocketNotifier::Read, this);
    // The name is captured rather than a reference, since the entry may be gone when the signal
    // comes.
    connect(keyboard.notifier, &QSocketNotifier::activated, this, [this, name] { readKeyboard(name); });
}

void EvdevKeyboardTap::close(const QString& name) {
    auto it = m_keyboards.find(name);
    if (it == m_keyboards.end())
        return;
    Keyboard& keyboard = it->second;
    // Must come before the erase below, which destroys the device this notifier watches.
    keyboard.notifier->setEnabled(false);
    // Every key it held goes up now, so a hold ends instead of lasting for ever. When it went up is
    // unknown: the monitor's own clock measures the hold.
    for (int code = 0; code < KEY_CNT; ++code) {
        if (keyboard.held[code])
            keyChanged(keyboard, code, 0, std::nullopt);
    }
    // Deleted later because close can run inside this notifier's own signal, when readKeyboard
    // finds the keyboard gone.
    keyboard.notifier->deleteLater();
    m_keyboards.erase(it);
}

void EvdevKeyboardTap::readKeyboard(const QString& name) {
    QPointer<EvdevKeyboardTap> self(this);
    auto mode = EvdevKeyboard::Mode::normal;
    for (;;) {
        // Looked up again on each round, because the handler may have led to this keyboard being
        // closed.
        auto it = m_keyboards.find(name);
        if (it == m_keyboards.end())
            return;
        input_event event{};
        switch (it->second.device->next(mode, event)) {
        case EvdevKeyboard::Read::event:
            if (event.type == EV_KEY && isKey(event.code) && event.code < KEY_CNT)
                keyChanged(it->second, event.code, event.value, timeOf(event));
            if (!self)
                return; // the handler ended the program's keyboard watch
            break;
        case EvdevKeyboard::Read::dropped:
            // The events in between are lost; the keyboard tells what they changed instead.
            mode = EvdevKeyboard::Mode::resync;
            break;
        case EvdevKeyboard::Read::again:
            if (mode == EvdevKeyboard::Mode::normal)
                return;
            // The lost changes are all told; reading goes on in normal mode for events still
            // queued, and only an `again` there ends the loop.
            mode = EvdevKeyboard::Mode::normal;
            break;
        case EvdevKeyboard::Read::gone:
            close(name);
            updateStatus();
            return;
        }
    }
}

// Updates the held state first, then reports. With Ctrl down on keyboards A and B the count goes
// 0, 1, 2; B's press is passed on as a repeat. Releasing A leaves 1 and is only described, and
// releasing B reaches 0 and is translated as the real release.
void EvdevKeyboardTap::keyChanged(Keyboard& keyboard, int code, int value, KeyTime time) {
    KeyEventType type{};
    KeyEvent event;
    bool reported = false;
    if (value == 0) {
        if (!keyboard.held[code])
            return; // a release of a key this keyboard never reported down
        keyboard.held[code] = false;
        // A key another keyboard still holds stays held: its flag stays set.
        reported = --m_holders[code] == 0 ? m_translator.translate(code, false, false, type, event)
                                          : m_translator.describe(code, false, type, event);
    } else if (keyboard.held[code]) {
        // Auto-repeat (value 2), or a second press: a held modifier reports nothing, another key a
        // key-down, as on X11.
        reported = m_translator.translate(code, true, true, type, event);
    } else {
        keyboard.held[code] = true;
        reported = m_translator.translate(code, true, m_holders[code]++ > 0, type, event);
    }
    // Without a handler the event is dropped, but the counts above have still been kept.
    if (reported && m_handler) {
        event.time = time;
        m_handler(type, event);
    }
}

void EvdevKeyboardTap::updateStatus() {
    Status status;
    // One open keyboard is enough for `works`, even if others were refused. Otherwise a single
    // noPermission outweighs other refusals: a mouse that is notAKeyboard beside a forbidden node
    // gives noPermission.
    if (!m_keyboards.empty()) {
        status.state = State::works;
    } else if (std::any_of(m_refused.begin(), m_refused.end(), [](const auto& refused) {
                   return refused.second == EvdevKeyboard::OpenError::noPermission;
               })) {
        status.state = State::noPermission;
        status.reason = QStringLiteral("Talvo may not read the keyboards in %1.").arg(m_folder);
        status.fix = fixNoPermission;
    } else {
        status.state = State::noKeyboards;
        status.reason = QStringLiteral("No keyboard was found in %1.").arg(m_folder);
    }
    if (status == m_status)
        return;
    // Stored before the signal, so a slot that asks for the status gets the new one.
    m_status = std::move(status);
    emit statusChanged();
}

} // namespace talvo
