/*
 * Fills the General tab with a single section of toggles, a pair of buttons and a caption. Most
 * toggles read and write Prefs directly, but opening at login belongs to the login item, so the
 * tab keeps its own copy of that state and corrects it whenever the login item disagrees.
 */
#include "ui/settings/GeneralSettings.h"

#include "model/Prefs.h"
#include "platform/Alerts.h"

namespace talvo {

// m_launchAtLogin is initialised through m_services, so m_services has to stay declared before it.
GeneralSettings::GeneralSettings(Services services, QObject* parent)
    : SettingsTab(QStringLiteral("General"), QStringLiteral("gearshape"), parent), m_services(std::move(services)),
      m_launchAtLogin(m_services.loginItem->isEnabled()) {
    Prefs* prefs = m_services.prefs;

    FormRow buttons;
    buttons.kind = FormRow::Kind::buttons;
    buttons.key = QStringLiteral("updatesAndData");
    buttons.options = [] { return QVariantList{QStringLiteral("Check Now"), QStringLiteral("Show Data in File Manager")}; };
    // The index follows the order of `options` above: 0 checks for updates, 1 opens the library
    // folder. A button whose function is not set does nothing, and so does any other index.
    buttons.press = [this](int index) {
        if (index == 0 && m_services.checkForUpdates)
            m_services.checkForUpdates();
        else if (index == 1 && m_services.openUrl)
            m_services.openUrl(QUrl::fromLocalFile(m_services.libraryFolder));
    };

    // The empty title makes this a group without a header. The first row binds to the tab itself,
    // the other toggles to Prefs.
    addSection({}, {
                       toggleRow(QStringLiteral("Open Talvo when you log in"), this, &GeneralSettings::launchAtLogin,
                                 &GeneralSettings::setLaunchAtLogin),
                       toggleRow(QStringLiteral("Play sounds when dictation starts and stops"), prefs,
                                 &Prefs::playSounds, &Prefs::setPlaySounds),
                       toggleRow(QStringLiteral("Keep dictation history"), prefs, &Prefs::keepHistory,
                                 &Prefs::setKeepHistory),
                       toggleRow(QStringLiteral("Check for updates automatically"), prefs,
                                 &Prefs::autoCheckUpdates, &Prefs::setAutoCheckUpdates),
                       buttons,
                       captionRow(QStringLiteral("Everything Talvo records and writes stays on this computer. "
                                                 "Nothing you say is uploaded.")),
                   });
    refreshOn(prefs, &Prefs::playSoundsChanged);
    refreshOn(prefs, &Prefs::keepHistoryChanged);
    refreshOn(prefs, &Prefs::autoCheckUpdatesChanged);
}

void GeneralSettings::setLaunchAtLogin(bool on) {
    if (on == m_launchAtLogin)
        return;
    // Set before the attempt and read back on failure. If turning it on fails while the login item
    // is still off, the value goes from true to false again before the alert runs, so the alert
    // never appears over a wrong state.
    m_launchAtLogin = on;
    // After a failed change the toggle shows what the autostart folder really holds, and the user hears
    // why it did not change.
    if (!m_services.loginItem->setEnabled(on)) {
        m_launchAtLogin = m_services.loginItem->isEnabled();
        m_services.alerts->run(
            Alert{on ? QStringLiteral("Talvo couldn’t be set to open when you log in.")
                     : QStringLiteral("Talvo couldn’t be kept from opening when you log in."),
                  m_services.loginItem->errorString(),
                  {},
                  Alert::Style::warning});
    }
}

// The entry can change while the tab is out of sight. It is read before the base class runs, so
// whatever the base reads already sees the current value.
void GeneralSettings::appeared() {
    m_launchAtLogin = m_services.loginItem->isEnabled();
    SettingsTab::appeared();
}

} // namespace talvo
