/*
 * Reading a setting looks only at maps in memory: first the values in effect, then the registered
 * defaults. A change goes into the values in effect and into a map of unsaved changes, and then
 * save() runs. Under a lock for the path, save() reads the file again, lays the unsaved changes
 * over it and writes the result, which then becomes the values in effect. A file that cannot be
 * parsed is moved aside first; when that fails, the store works in memory only from then on.
 */
#include "model/UserDefaults.h"

#include <cmath>

#include "model/DamagedFile.h"

#include "model/AtomicFile.h"
#include "model/RegularFile.h"
#include "model/SaveFailures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <map>
#include <mutex>

namespace talvo {

namespace {

enum class Contents { missing, settings, damaged };

// The settings the file at `path` holds, or why there are none.
Contents readSettings(const QString& path, QVariantMap* values) {
    // Cleared first, so a missing or damaged file leaves an empty map rather than old values.
    values->clear();
    const FileRead read = readRegularFile(path, fileLimit::settings);
    if (read.outcome == FileRead::Outcome::missing)
        return Contents::missing;
    if (!read.ok())
        return Contents::damaged;
    // An empty or blank file counts as settings without keys, so it is not moved aside as damaged.
    if (read.bytes.trimmed().isEmpty())
        return Contents::settings;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Contents::damaged;
    *values = doc.object().toVariantMap();
    return Contents::settings;
}

QByteArray encodeSettings(const QVariantMap& values) {
    QJsonObject obj;
    for (auto it = values.begin(); it != values.end(); ++it)
        obj.insert(it.key(), QJsonValue::fromVariant(it.value()));
    // Qt's JSON reader drops a byte order mark that starts a text as raw bytes; escaped, it stays. Its
    // bytes are U+FEFF wherever they stand in UTF-8, and only texts hold anything beyond ASCII.
    return QJsonDocument(obj).toJson(QJsonDocument::Indented).replace("\xEF\xBB\xBF", "\\ufeff");
}

// Stores of one file in this process write one at a time, so that neither loses the other's changes.
std::mutex& fileLock(const QString& path) {
    static std::mutex guard;
    static std::map<QString, std::mutex> locks;
    // `guard` protects only the lookup. A std::map never moves its entries and none is erased
    // here, so the returned reference stays good after `guard` is released and other paths are
    // added.
    const std::lock_guard lock(guard);
    return locks[path];
}

} // namespace

QString UserDefaults::pathFor(const QString& name) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(name + QLatin1Char('/') + name + QLatin1String(".json"));
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(pathFor(QStringLiteral("Talvo")));
    return defaults;
}

UserDefaults::UserDefaults(const QString& filePath) : m_path(filePath) {
    // A hand edit with a typo must not cost every setting: the file goes aside before anything writes.
    if (readSettings(filePath, &m_values) != Contents::damaged)
        return;
    if (const auto kept = keepDamagedFileAside(filePath, QDateTime::currentDateTimeUtc())) {
        std::fprintf(stderr,
                     "talvo: the settings file %s could not be read; it is kept as %s and the "
                     "defaults are used\n",
                     qPrintable(filePath), qPrintable(*kept));
    } else {
        // From here save() returns before it touches the file, which keeps the unreadable original
        // as it is.
        m_inMemory = true;
        reportUnreadableFileLeftInPlace(filePath);
        std::fprintf(stderr,
                     "talvo: the settings file %s could not be read nor moved aside; the defaults "
                     "are used and changes are not saved\n",
                     qPrintable(filePath));
    }
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const {
    return m_path;
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::storedValue(const QString& key) const {
    return m_values.value(key);
}

QVariant UserDefaults::value(const QString& key) const {
    const QVariant stored = storedValue(key);
    // The test is for presence, not truth: a stored false, 0 or empty text still wins over the
    // default.
    return stored.isValid() ? stored : m_registered.value(key);
}

QVariantMap UserDefaults::storedValues() const {
    return m_values;
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toString();
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> UserDefaults::stringList(const QString& key) const {
    const QVariant v = value(key);
    // A list set by this process can still be a QStringList, while one parsed from JSON arrives as
    // a QVariantList, so both are accepted.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant& item : v.toList()) {
        // One item of another type rejects the whole list: ["a", 1] gives nothing, while an empty
        // list gives an empty list.
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

bool UserDefaults::boolean(const QString& key) const {
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        // Compared as a double, so 0.5 counts as true instead of being cut to 0.
        return v.toDouble() != 0;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed().toLower();
        return s == u"true" || s == u"yes" || s == u"1";
    }
    default:
        return false;
    }
}

std::optional<qint64> UserDefaults::integer(const QString& key) const {
    const QVariant v = value(key);
    bool ok = false;
    qint64 i = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return v.toLongLong(); // not through a double, which holds only 53 bits
    case QMetaType::Double: {
        // The lower bound, -2^63, fits and is accepted; 2^63 is one past the largest qint64 and is
        // not. The negated test also turns NaN away, since its comparisons are false.
        const double d = v.toDouble();
        // Outside the 64-bit range (or NaN) a conversion has no defined result.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return std::nullopt;
        // The fraction is dropped toward zero, 2.9 to 2 and -2.9 to -2, where wholeNumber() would
        // give nothing.
        return static_cast<qint64>(d);
    }
    case QMetaType::QString:
        i = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional(i) : std::nullopt;
    default:
        return std::nullopt;
    }
}

bool UserDefaults::save() {
    if (m_inMemory)
        return true;
    // Held from the read to the end of the write; released between them, another store's change
    // could be overwritten.
    const std::lock_guard lock(fileLock(m_path));
    QVariantMap merged;
    if (readSettings(m_path, &merged) == Contents::damaged) {
        // Edited by hand since we read it (or replaced by something that is no file): it goes aside as at
        // start, and what we hold is written in its place rather than only the keys changed since.
        if (const auto kept = keepDamagedFileAside(m_path, QDateTime::currentDateTimeUtc())) {
            std::fprintf(stderr,
                         "talvo: the settings file %s could not be read; it is kept as %s and the "
                         "settings in use are written in its place\n",
                         qPrintable(m_path), qPrintable(*kept));
            // These values already include the unsaved changes, so applying those again below
            // alters nothing.
            merged = m_values;
        } else {
            std::fprintf(stderr,
                         "talvo: the settings file %s could not be read nor moved aside; changes are "
                         "not saved\n",
                         qPrintable(m_path));
            reportUnreadableFileLeftInPlace(m_path);
            m_inMemory = true;
            m_unsaved.clear();
            return true;
        }
    }
    // With {a: 1, b: 2} in the file and b removed and c set to 3 here, the result is {a: 1, c: 3};
    // keys not changed here keep what the file says.
    for (const auto& [key, value] : m_unsaved) {
        if (value)
            merged.insert(key, *value);
        else
            merged.remove(key);
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString error;
    if (!writeFileAtomically(m_path, encodeSettings(merged), &error)) {
        reportSaveFailure(QStringLiteral("Changes to your settings"), m_path, error);
        // A QTimer needs the application's event loop; without one, the next change is what tries
        // again.
        if (QCoreApplication::instance()) {
            if (!m_retry) {
                m_retry = std::make_unique<QTimer>();
                // Single shot, because a retry that fails comes back here and starts it anew. The
                // store owns the timer, so the callback cannot run after the store is gone.
                m_retry->setSingleShot(true);
                QObject::connect(m_retry.get(), &QTimer::timeout, [this] { save(); });
            }
            m_retry->start(saveRetryInterval());
        }
        return false;
    }
    // Only after a successful write: a failed one must leave the unsaved changes for the next
    // attempt. This also brings in what other stores wrote.
    m_values = std::move(merged);
    m_unsaved.clear();
    reportSaved(m_path);
    return true;
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    m_values.insert(key, value);
    // The latest change to a key replaces an earlier unsaved one, even a removal.
    m_unsaved[key] = value;
    save();
}

void UserDefaults::setValues(const QVariantMap& values) {
    if (values.isEmpty())
        return;
    for (auto it = values.begin(); it != values.end(); ++it) {
        m_values.insert(it.key(), it.value());
        m_unsaved[it.key()] = it.value();
    }
    save();
}

void UserDefaults::remove(const QString& key) {
    m_values.remove(key);
    // The removal is noted rather than the entry erased; otherwise the key would return from the
    // file at the next merge.
    m_unsaved[key] = std::nullopt;
    save();
}

std::optional<qint64> UserDefaults::wholeNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        // JSON keeps no separate integer type.
        const double d = value.toDouble();
        // The limit lies below 2^53, so whole numbers within it are exact in a double. 3.0 gives
        // 3; 3.5 and infinity give nothing.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace talvo
