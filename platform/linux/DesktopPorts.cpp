#include "platform/linux/DesktopPorts.h"

#include "platform/Compositing.h"
#include "platform/SoundServer.h"
#include "platform/SpeechAnalyzer.h"
#include "platform/linux/AtspiFocusedText.h"
#include "platform/linux/DesktopFileManager.h"
#include "platform/linux/LinuxKeyboardSettings.h"
#include "platform/linux/LinuxPermissionProbe.h"
#include "platform/linux/LinuxWidgetCenter.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11ActiveWindowWatcher.h"
#include "platform/linux/X11Compositing.h"
#include "platform/linux/X11DesktopInput.h"
#include "platform/linux/X11KeyboardTap.h"

namespace talvo {

namespace {

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// The reader's library ends the program when neither bus can be found, so it is not made then.
bool hasAccessibilityBus() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || hasDisplay();
}

template <class Port> std::unique_ptr<Port> onlyIf(bool available) {
    return available ? std::make_unique<Port>() : nullptr;
}

} // namespace

DesktopPorts::DesktopPorts()
    : soundServer(systemSoundServer()), speechAnalyzer(systemSpeechAnalyzer()),
      keyboardTap(onlyIf<X11KeyboardTap>(hasDisplay())),
      keyboardSettings(std::make_unique<LinuxKeyboardSettings>()),
      activeApplications(onlyIf<X11ActiveWindowWatcher>(hasDisplay())),
      pasteboard(std::make_unique<QtPasteboard>()),
      focusedText(onlyIf<AtspiFocusedText>(hasAccessibilityBus())),
      input(onlyIf<X11DesktopInput>(hasDisplay())),
      permissionProbe(std::make_unique<LinuxPermissionProbe>(
          soundServer, QStringList{QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us")})),
      widgetCenter(std::make_unique<LinuxWidgetCenter>()), fileManager(std::make_unique<DesktopFileManager>()),
      compositing(std::make_unique<X11Compositing>()) {}

DesktopPorts::~DesktopPorts() = default;

} // namespace talvo
