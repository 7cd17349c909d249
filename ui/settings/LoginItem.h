#pragma once

// "Open Talvo when you log in": a desktop entry in the user's autostart folder that starts the program.
// It counts as on when the entry exists, is a desktop entry, and is neither hidden nor switched off, so
// an entry the user disabled in the desktop's own settings reads as off.

#include <QString>

namespace talvo {

class LoginItem {
public:
    /// The entry is `folder`/talvo.desktop and starts `program`.
    LoginItem(QString folder, QString program);

    /// $XDG_CONFIG_HOME/autostart.
    static QString defaultFolder();
    /// `talvo` beside the running program: the launcher hands over to a Talvo already running.
    static QString programBesideApplication();

    QString entryPath() const;
    bool isEnabled() const;
    /// Writes (on) or removes (off) the entry; false when that failed, and the entry is as it was.
    bool setEnabled(bool on);
    /// Why the last setEnabled() failed, in words for the user.
    QString errorString() const { return m_error; }

    /// The path as one argument of a desktop entry's Exec key, quoted and escaped as that format asks.
    static QString execArgument(const QString& path);

private:
    QString m_folder;
    QString m_program;
    QString m_error;
};

} // namespace talvo
