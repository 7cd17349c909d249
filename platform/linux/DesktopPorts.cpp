#include "platform/linux/DesktopPorts.h"

#include "platform/Compositing.h"
#include "platform/SoundServer.h"
#include "platform/SpeechAnalyzer.h"
#include "platform/linux/AtspiActiveApplicationWatcher.h"
#include "platform/linux/AtspiFocusedText.h"
#include "platform/linux/DataControlPasteboard.h"
#include "platform/linux/DesktopFileManager.h"
#include "platform/linux/EvdevKeyboardTap.h"
#include "platform/linux/LinuxKeyboardSettings.h"
#include "platform/linux/LinuxPermissionProbe.h"
#include "platform/linux/LinuxWidgetCenter.h"
#include "platform/linux/PortalRemoteDesktop.h"
#include "platform/linux/PortalShortcutsTap.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/TriggerBackend.h"
#include "platform/linux/UinputPasteKeys.h"
#include "platform/linux/VirtualKeyboardPasteKeys.h"
#include "platform/linux/WaylandDesktopInput.h"
#include "platform/linux/X11ActiveWindowWatcher.h"
#include "platform/linux/X11Compositing.h"
#include "platform/linux/X11DesktopInput.h"
#include "platform/linux/X11KeyboardTap.h"

#include <QDBusConnection>

#include <optional>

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
    : session(DesktopSession::current()), soundServer(systemSoundServer()),
      speechAnalyzer(systemSpeechAnalyzer()),
      focusedText(onlyIf<AtspiFocusedText>(hasAccessibilityBus())),
      widgetCenter(std::make_unique<LinuxWidgetCenter>()),
      fileManager(std::make_unique<DesktopFileManager>()), compositing(std::make_unique<X11Compositing>()) {
    const QStringList speechModels{QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us")};
    if (session.kind != DesktopSession::Kind::wayland) {
        keyboardTap = onlyIf<X11KeyboardTap>(hasDisplay());
        activeApplications = onlyIf<X11ActiveWindowWatcher>(hasDisplay());
        pasteboard = std::make_unique<QtPasteboard>();
        input = onlyIf<X11DesktopInput>(hasDisplay());
        permissionProbe = std::make_unique<LinuxPermissionProbe>(soundServer, speechModels);
    } else {
        makeWaylandPorts(speechModels);
    }
    // The Menu-key row reads whether the tap's grab of the key held.
    keyboardSettings = std::make_unique<LinuxKeyboardSettings>(keyboardTap.get());
}

void DesktopPorts::makeWaylandPorts(const QStringList& speechModels) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The kernel's keyboards are looked at only when the portal has no shortcuts; kept when they serve.
    std::unique_ptr<EvdevKeyboardTap> keyboards;
    std::optional<KeyboardAccess::Status> keyboardsStatus;
    const TriggerBackend backend = chooseTriggerBackend(
        session, [&bus] { return PortalShortcutsTap::offered(bus); },
        [&] {
            keyboards = std::make_unique<EvdevKeyboardTap>();
            keyboardsStatus = keyboards->status();
            return keyboardsStatus->state == KeyboardAccess::State::works;
        });
    switch (backend) {
    case TriggerBackend::portalShortcuts: {
        auto portal = std::make_unique<PortalShortcutsTap>(bus);
        keyboardAccess = portal.get();
        keyboardTap = std::move(portal);
        break;
    }
    case TriggerBackend::evdev:
        keyboardAccess = keyboards.get();
        keyboardTap = std::move(keyboards);
        break;
    case TriggerBackend::xwayland:
        // XWayland's keys reach us only while one of its windows has the focus.
        keyboardTap = std::make_unique<X11KeyboardTap>();
        break;
    case TriggerBackend::none:
        break;
    }

    // Every desktop names the focused application on the accessibility bus.
    if (hasAccessibilityBus())
        activeApplications = std::make_unique<AtspiActiveApplicationWatcher>();

    // XWayland hands the clipboard to Wayland windows whatever has the focus on GNOME and KDE; wlroots
    // does only while an X11 window has it, so there the compositor's data control serves.
    if (session.compositor == DesktopSession::Compositor::wlroots) {
        auto dataControl = std::make_unique<DataControlPasteboard>();
        if (dataControl->isAvailable())
            pasteboard = std::move(dataControl);
    }
    if (!pasteboard)
        pasteboard = std::make_unique<QtPasteboard>();

    std::vector<std::unique_ptr<PasteKeys>> ways;
    if (session.compositor != DesktopSession::Compositor::wlroots) {
        auto portal = std::make_unique<PortalRemoteDesktop>(QDBusConnection::sessionBus());
        remoteKeyboard = portal.get();
        ways.push_back(std::move(portal));
    }
    ways.push_back(std::make_unique<UinputPasteKeys>(openUinput()));
    if (session.compositor == DesktopSession::Compositor::wlroots ||
        session.compositor == DesktopSession::Compositor::unknown)
        ways.push_back(std::make_unique<VirtualKeyboardPasteKeys>());
    auto wayland = std::make_unique<WaylandDesktopInput>(std::move(ways));
    WaylandDesktopInput* typing = wayland.get();
    input = std::move(wayland);

    permissionProbe = std::make_unique<LinuxPermissionProbe>(soundServer, speechModels,
                                                             waylandKeys(
                                                                 backend, keyboardAccess, keyboardsStatus,
                                                                 [typing] { return typing->status(); },
                                                                 [typing] { return typing->request(); }));
}

DesktopPorts::~DesktopPorts() = default;

} // namespace talvo
