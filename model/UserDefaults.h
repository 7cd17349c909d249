#pragma once

// The user-defaults store: typed settings in a JSON file, with a registration domain of defaults that
// lives in memory only. A value the user set wins over a registered default. Values keep their JSON
// type: a one-element list stays a list, an integer stays an integer, a Boolean stays a Boolean.
//
// Each change is written at once: the file is read again and the changes not yet written are applied to
// what it holds, so that another store over the same file (another thread, another program) loses
// nothing. A write that fails (a full disk) keeps the changes in memory, where they are in effect, and is
// tried again at the next change and every `saveRetryInterval()`; the user hears of it once (see
// SaveFailures). Only a regular file of reasonable size is read; a pipe, a device, a folder or a huge file
// counts as damaged.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace talvo {

class UserDefaults {
public:
    /// A store over the JSON file at `filePath`, created on the first write. A file that exists but is
    /// not a JSON object is kept aside as FILE.damaged-YYYYMMDDTHHMMSSZ, never written over; the store
    /// then starts empty and says so once on standard error.
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();

    /// The application's own store: $XDG_CONFIG_HOME/Talvo/Talvo.json.
    static UserDefaults& standard();
    /// The path of the settings file of the product named `name` ("Talvo", or "Orvik" for the earlier one).
    static QString pathFor(const QString& name);

    QString filePath() const;

    /// Adds defaults to the registration domain; they are never written to disk.
    void registerDefaults(const QVariantMap& defaults);

    /// The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;
    /// The stored value only.
    QVariant storedValue(const QString& key) const;
    bool hasValue(const QString& key) const { return value(key).isValid(); }
    /// Every stored key and value (not the registered defaults).
    QVariantMap storedValues() const;

    /// Text under the key: a string as it is, a number as its text; nothing for other values.
    std::optional<QString> string(const QString& key) const;
    /// A list of strings only; any other value gives nothing.
    std::optional<QStringList> stringList(const QString& key) const;
    /// A Boolean; numbers count as true when not zero, and "true"/"yes"/"1" texts as true. Missing: false.
    bool boolean(const QString& key) const;
    /// An integer under the key, if the value is a number or a text holding one.
    std::optional<qint64> integer(const QString& key) const;
    /// `value` when it really is a whole number: an integer, or a floating value without a fraction
    /// (JSON keeps no separate integer type); never a Boolean or a text holding digits.
    static std::optional<qint64> wholeNumber(const QVariant& value);

    /// Stores the value and writes the file at once. A file that was damaged since it was last read (a
    /// hand edit with a typo) is first kept aside as at start, and every setting held is written anew.
    void setValue(const QString& key, const QVariant& value);
    /// Stores every value and writes the file once (setting them one by one would write it once each).
    void setValues(const QVariantMap& values);
    void remove(const QString& key);
    /// Whether every change is in the file.
    bool isSaved() const { return m_unsaved.empty(); }

private:
    // Writes the changes not written yet; false when the file could not be replaced.
    bool save();

    QString m_path;
    QVariantMap m_values; // what the file held when last read or written, with the unsaved changes
    QVariantMap m_registered;
    // Changes not in the file yet, in order: a value, or none for a removal.
    std::map<QString, std::optional<QVariant>> m_unsaved;
    // A damaged file that could not be moved aside: values live in memory only, so it is never replaced.
    bool m_inMemory = false;
    std::unique_ptr<QTimer> m_retry;
};

} // namespace talvo
