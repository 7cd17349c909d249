#include "platform/SystemPorts.h"

#include "platform/linux/LinuxKeyboardSettings.h"
#include "platform/linux/X11ActiveWindowWatcher.h"
#include "platform/linux/X11KeyboardTap.h"

namespace talvo {

namespace {

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace

KeyboardTap* systemKeyboardTap() {
    if (!hasDisplay())
        return nullptr;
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

} // namespace talvo
