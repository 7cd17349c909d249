/*
 * Hands out one process-wide instance of each Linux port, built on the first call that gets that
 * far. Ports returned by pointer can be null when the environment they need is absent, so callers
 * must check; those returned by reference always exist.
 */
#include "platform/SystemPorts.h"

#include "platform/linux/AtspiFocusedText.h"
#include "platform/linux/DesktopFileManager.h"
#include "platform/linux/LinuxKeyboardSettings.h"
#include "platform/linux/LinuxPermissionProbe.h"
#include "platform/linux/LinuxWidgetCenter.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11ActiveWindowWatcher.h"
#include "platform/linux/X11DesktopInput.h"
#include "platform/linux/X11KeyboardTap.h"

namespace talvo {

namespace {

bool hasDisplay() {
    // A variable set to an empty string counts as no display, the same as an unset one.
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace

KeyboardTap* systemKeyboardTap() {
    if (!hasDisplay())
        return nullptr;
    // Reached only with a display, so an earlier null answer is not remembered. The object is
    // never deleted, so no destructor runs during static teardown at exit.
    static auto* tap = new X11KeyboardTap();
    return tap;
}

KeyboardSettings& systemKeyboardSettings() {
    static LinuxKeyboardSettings settings;
    return settings;
}

ActiveApplicationWatcher* systemActiveApplicationWatcher() {
    if (!hasDisplay())
        return nullptr;
    static auto* watcher = new X11ActiveWindowWatcher();
    return watcher;
}

Pasteboard& systemPasteboard() {
    // The constructor connects to the application's clipboard, so the QGuiApplication must exist
    // before the first call; changes are counted only from then on.
    static auto* pasteboard = new QtPasteboard();
    return *pasteboard;
}

FocusedTextReader* systemFocusedTextReader() {
    // Either variable is enough: null is returned only when both are unset or empty.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    static auto* reader = new AtspiFocusedText();
    return reader;
}

DesktopInput* systemDesktopInput() {
    if (!hasDisplay())
        return nullptr;
    static auto* input = new X11DesktopInput();
    return input;
}

PermissionProbe& systemPermissionProbe() {
    static LinuxPermissionProbe probe(systemSoundServer(),
                                      {QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us")});
    return probe;
}

WidgetCenter& systemWidgetCenter() {
    static LinuxWidgetCenter widgets;
    return widgets;
}

FileManager& systemFileManager() {
    static DesktopFileManager fileManager;
    return fileManager;
}

} // namespace talvo
