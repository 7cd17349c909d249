#pragma once

// Brings over what the earlier product left: its library folder is renamed to ours when ours does not
// exist yet (tried on every launch), and its settings are copied once, key by key, where ours have no
// value (registered defaults count as values, so this runs before the settings are created).

#include <QString>

namespace talvo {

class UserDefaults;

class OlderProductMigration {
public:
    static constexpr const char* flagKey = "migratedFromOrvik";

    /// `dataHome` holds both library folders ("Orvik" and "Talvo"); `olderSettingsPath` is the earlier
    /// product's settings file, read only.
    OlderProductMigration(QString dataHome, UserDefaults& settings, QString olderSettingsPath);

    /// Runs the migration the first time; later calls do nothing.
    void run();

private:
    QString m_dataHome;
    UserDefaults& m_settings;
    QString m_olderSettingsPath;
    bool m_done = false;
};

} // namespace talvo
