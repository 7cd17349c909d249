/*
 * Renames the older library folder and merges the older settings into the current ones. The folder
 * step depends on what is on disk, the settings step on a stored flag.
 * Library::migrateFromOlderProduct supplies the real paths through one static object, so repeated
 * calls share its done mark.
 */
#include "model/Migration.h"

#include "model/Library.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace talvo {

namespace {

// exists() follows links and is false for a dangling one. Asking for the link too keeps a broken
// link at the target from looking like a free name.
bool itemExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

OlderProductMigration::OlderProductMigration(QString dataHome, UserDefaults& settings,
                                             QString olderSettingsPath)
    : m_dataHome(std::move(dataHome)), m_settings(settings),
      m_olderSettingsPath(std::move(olderSettingsPath)) {}

void OlderProductMigration::run() {
    if (m_done)
        return;
    m_done = true;

    if (!m_dataHome.isEmpty()) {
        const QString older = m_dataHome + QStringLiteral("/Orvik");
        const QString product = m_dataHome + QStringLiteral("/Talvo");
        if (itemExists(older) && !itemExists(product))
            QDir().rename(older, product); // a failed move leaves both as they were
    }

    // Written at once with the flag: a file of thousands of settings must not be rewritten once for each.
    QVariantMap arrived;
    if (!m_settings.boolean(QLatin1StringView(flagKey))) {
        if (QFileInfo(m_olderSettingsPath).isFile()) {
            const UserDefaults older(m_olderSettingsPath);
            const QVariantMap values = older.storedValues();
            for (auto it = values.begin(); it != values.end(); ++it) {
                if (!m_settings.hasValue(it.key()))
                    arrived.insert(it.key(), it.value());
            }
        }
    }
    // Set even when no older file was found, so one that turns up later is not imported. Inserted
    // last, it also replaces a copied value of the same key.
    arrived.insert(QLatin1StringView(flagKey), true);
    m_settings.setValues(arrived);
}

void Library::migrateFromOlderProduct() {
    static OlderProductMigration migration(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), UserDefaults::standard(),
        UserDefaults::pathFor(QStringLiteral("Orvik")));
    migration.run();
}

} // namespace talvo
