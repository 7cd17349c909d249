#pragma once

// What a program of ours tells about its command line, written once: `--help` prints it, `--version`
// prints the version line, a wrong argument prints its usage line, and the build turns the same
// description into the program's manual page. Qt's core module only, so that the launcher can use it.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace talvo {

/// One line of a list: a term ("--action NAME", "record-meeting", "talvo://note") and what it does.
/// Words of capital letters in a term stand for what the user fills in.
struct ManualItem {
    QString term;
    QString text;
};

/// A list or a few paragraphs under a heading.
struct ManualSection {
    /// "Actions", "Exit status": the heading as `--help` prints it; the manual page capitalises it.
    QString title;
    /// A sentence before the list.
    QString intro;
    QList<ManualItem> items;
    QStringList paragraphs;
    /// Printed by `--help` as well; otherwise only in the manual page.
    bool inHelp = true;
};

struct ProgramManual {
    QString program;
    /// What the program is, as the manual page's name line says it ("dictation and … desktop").
    QString summary;
    /// The argument forms, each with its line. A form with an empty term stands for no argument.
    QList<ManualItem> forms;
    /// Paragraphs of the manual page's description.
    QStringList description;
    QList<ManualSection> sections;
    /// Other pages, "talvo-mcp(1)".
    QStringList seeAlso;
};

/// "usage: talvo [talvo:URL… | --transcribe FILE… | …]", the line a wrong argument prints.
QString usageLine(const ProgramManual& manual);

/// The text of `--help`: the usage line, the summary, then every form and every section shown in help,
/// one line per item.
QString helpText(const ProgramManual& manual);

/// The text of `--version`: the program, the version and the build number.
QString versionText(const ProgramManual& manual);

/// The text to print when the first argument is `--help` or `--version`; nothing otherwise.
std::optional<QString> informationRequested(const ProgramManual& manual, const QStringList& arguments);

/// The manual page in roff (man(7)), section 1, dated `date` (YYYY-MM-DD).
QByteArray manualPage(const ProgramManual& manual, const QString& date);

/// The forms every program has: `--help` and `--version`.
QList<ManualItem> informationForms();

} // namespace talvo
