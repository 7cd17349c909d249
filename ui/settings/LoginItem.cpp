/*
 * Turns starting at login on and off through one desktop entry, whose file is the only record of
 * the state: nothing is cached, so a change made by another program shows at the next call of
 * isEnabled(). Turning on writes the whole entry anew, with the program's path passed through
 * execArgument(); turning off deletes the file. Both leave their reason for a failure in m_error,
 * which each setEnabled() clears first.
 */
#include "ui/settings/LoginItem.h"

#include "model/AtomicFile.h"
#include "model/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace talvo {

namespace {

const QString entryName = QStringLiteral("talvo.desktop");

// Neither this nor isFalse() accepts other spellings: "True" or "1" matches none of them, so such
// a value leaves the entry on.
bool isTrue(const QString& value) {
    return value.trimmed() == u"true";
}
bool isFalse(const QString& value) {
    return value.trimmed() == u"false";
}

} // namespace

LoginItem::LoginItem(QString folder, QString program)
    : m_folder(std::move(folder)), m_program(std::move(program)) {}

QString LoginItem::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString LoginItem::programBesideApplication() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/talvo");
}

QString LoginItem::entryPath() const {
    return m_folder + u'/' + entryName;
}

bool LoginItem::isEnabled() const {
    // A missing or unreadable file counts as off, as does one that readRegularFile() refuses under
    // the settings limit.
    const FileRead file = readRegularFile(entryPath(), fileLimit::settings);
    if (!file.ok())
        return false;
    bool inEntry = false;
    bool sawEntry = false;
    for (const QByteArray& bytes : file.bytes.split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(u'[')) {
            // Each group header decides anew whether the keys below it count, so a Hidden=true in
            // another group, such as an action's, does not turn the entry off.
            inEntry = line == u"[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.first(eq).trimmed();
        const QString value = line.sliced(eq + 1);
        // One switched-off key is enough, whatever the other says. For "Hidden = true", the key is
        // trimmed above and the value in isTrue(), so spaces round the equals sign do no harm.
        if ((key == u"Hidden" && isTrue(value)) || (key == u"X-GNOME-Autostart-enabled" && isFalse(value)))
            return false;
    }
    // Without a [Desktop Entry] header the file is no entry, so an empty file reads as off.
    return sawEntry;
}

bool LoginItem::setEnabled(bool on) {
    m_error.clear();
    if (!on) {
        QFile file(entryPath());
        // An entry that is already gone counts as success, so turning off twice is harmless.
        if (!file.exists() || file.remove())
            return true;
        m_error = file.errorString();
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("“%1” is not a folder Talvo can write to.")
                      .arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    // Replacing everything also drops a Hidden=true left in an older entry, which would otherwise
    // keep isEnabled() false.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Talvo\n"
                                         "Comment=Dictation and transcription\n"
                                         "Exec=%1\n"
                                         "Icon=talvo\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execArgument(m_program));
    return writeFileAtomically(entryPath(), entry.toUtf8(), &m_error);
}

QString LoginItem::execArgument(const QString& path) {
    // An argument with a reserved character is quoted, and inside the quotes ", `, $ and \ take a
    // backslash; the key's value is a string, so every backslash is then written twice. A literal %
    // is %% (the field codes use %).
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : path)
        quote = quote || reserved.contains(c);
    QString argument;
    if (quote) {
        argument += u'"';
        for (const QChar c : path) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                argument += u'\\';
            argument += c;
        }
        argument += u'"';
    } else {
        argument = path;
    }
    // The order matters: doubling comes after the quoting, so its backslashes are doubled too, and
    // before the newline step, whose backslash must stay single. For example, /opt/a b$/talvo
    // becomes "/opt/a b\$/talvo" and then "/opt/a b\\$/talvo".
    argument.replace(u'\\', QStringLiteral("\\\\"));
    argument.replace(u'%', QStringLiteral("%%"));
    argument.replace(u'\n', QStringLiteral("\\n"));
    return argument;
}

} // namespace talvo
