#include "model/UserDefaults.h"

#include <cmath>

#include "model/DamagedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

#include <cstdio>

namespace talvo {

namespace {

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray data = device.readAll();
    if (data.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        map.insert(it.key(), it.value().toVariant());
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject obj;
    for (auto it = map.begin(); it != map.end(); ++it)
        obj.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return device.write(QJsonDocument(obj).toJson(QJsonDocument::Indented)) >= 0;
}

// Whether the settings file at `path` exists and cannot be read as settings.
bool isDamaged(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return false;
    QSettings::SettingsMap ignored;
    return !file.open(QIODevice::ReadOnly) || !readJson(file, ignored);
}

} // namespace

QSettings::Format UserDefaults::jsonFormat() {
    static const QSettings::Format format = QSettings::registerFormat("json", readJson, writeJson);
    return format;
}

QString UserDefaults::pathFor(const QString& name) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(name + QLatin1Char('/') + name + QLatin1String(".json"));
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(pathFor(QStringLiteral("Talvo")));
    return defaults;
}

UserDefaults::UserDefaults(const QString& filePath) {
    // A hand edit with a typo must not cost every setting: the file goes aside before anything writes.
    if (isDamaged(filePath)) {
        if (const auto kept = keepDamagedFileAside(filePath, QDateTime::currentDateTimeUtc())) {
            std::fprintf(stderr, "talvo: the settings file %s could not be read; it is kept as %s and the "
                                 "defaults are used\n",
                         qPrintable(filePath), qPrintable(*kept));
        } else {
            m_inMemory = true;
            std::fprintf(stderr, "talvo: the settings file %s could not be read nor moved aside; the defaults "
                                 "are used and changes are not saved\n",
                         qPrintable(filePath));
        }
    }
    m_settings = std::make_unique<QSettings>(filePath, jsonFormat());
    m_settings->setFallbacksEnabled(false);
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const {
    return m_settings->fileName();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::storedValue(const QString& key) const {
    return m_inMemory ? m_memory.value(key) : m_settings->value(key);
}

QVariant UserDefaults::value(const QString& key) const {
    const QVariant stored = storedValue(key);
    return stored.isValid() ? stored : m_registered.value(key);
}

QVariantMap UserDefaults::storedValues() const {
    if (m_inMemory)
        return m_memory;
    QVariantMap out;
    for (const QString& key : m_settings->allKeys())
        out.insert(key, m_settings->value(key));
    return out;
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
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant& item : v.toList()) {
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
        const double d = v.toDouble();
        // Outside the 64-bit range (or NaN) a conversion has no defined result.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    case QMetaType::QString:
        i = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional(i) : std::nullopt;
    default:
        return std::nullopt;
    }
}

void UserDefaults::keepHandEditedDamageAside() {
    // The file may have been edited by hand while we run. Were it damaged, writing would replace it with
    // only the keys changed since: it goes aside as at start, and what we hold is written in its place.
    const QString path = filePath();
    if (!isDamaged(path))
        return;
    const QVariantMap held = storedValues();
    if (const auto kept = keepDamagedFileAside(path, QDateTime::currentDateTimeUtc())) {
        std::fprintf(stderr, "talvo: the settings file %s could not be read; it is kept as %s and the settings "
                             "in use are written in its place\n",
                     qPrintable(path), qPrintable(*kept));
        for (auto it = held.begin(); it != held.end(); ++it)
            m_settings->setValue(it.key(), it.value());
        return;
    }
    std::fprintf(stderr, "talvo: the settings file %s could not be read nor moved aside; changes are not "
                         "saved\n",
                 qPrintable(path));
    m_inMemory = true;
    m_memory = held;
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (!m_inMemory)
        keepHandEditedDamageAside();
    if (m_inMemory) {
        m_memory.insert(key, value);
        return;
    }
    m_settings->setValue(key, value);
    m_settings->sync();
}

void UserDefaults::remove(const QString& key) {
    if (!m_inMemory)
        keepHandEditedDamageAside();
    if (m_inMemory) {
        m_memory.remove(key);
        return;
    }
    m_settings->remove(key);
    m_settings->sync();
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
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace talvo
