/*
 * Renders one ProgramManual both as plain text for the terminal and as roff source for a man page.
 * helpText and manualPage read the same forms and sections, but the help leaves out the
 * description, the references and sections not marked inHelp. The roff helpers return fragments
 * that manualPage joins in page order, and those that emit requests end them with a line feed,
 * since a request must start its own line. Nothing is printed here; callers receive the finished
 * text.
 */
#include "manual/ProgramManual.h"

#include "talvo/BuildConfig.h"

#include <QRegularExpression>

#include <algorithm>

namespace talvo {

namespace {

// Terms longer than this push their own text further right rather than every line's.
constexpr qsizetype widestColumn = 30;

QString noArgument() {
    return QStringLiteral("(no argument)");
}

QString listed(const QList<ManualItem>& items) {
    qsizetype width = 0;
    // Terms of 6 and 40 characters give a width of 30: the first is padded to it, and the second
    // keeps its full length, as leftJustified does not truncate.
    for (const ManualItem& item : items)
        width =
            std::max(width, std::min(widestColumn, (item.term.isEmpty() ? noArgument() : item.term).size()));
    QString text;
    for (const ManualItem& item : items) {
        const QString term = item.term.isEmpty() ? noArgument() : item.term;
        text += QStringLiteral("  ") + term.leftJustified(width) + QStringLiteral("  ") + item.text + u'\n';
    }
    return text;
}

QString sentence(const QString& text) {
    if (text.isEmpty())
        return text;
    return text.front().toUpper() + text.mid(1) + (text.endsWith(u'.') ? QString() : QStringLiteral("."));
}

// Text for roff: a backslash is the escape character, and a line that starts with a dot or an
// apostrophe would be read as a request.
QString roffEscaped(QString text) {
    // Backslashes go first; otherwise the one in the \& added below would itself be escaped. \&
    // prints nothing but keeps the dot or apostrophe from being first on its line, and the
    // multiline option applies this after each line feed.
    text.replace(u'\\', QLatin1String("\\e"));
    static const QRegularExpression request(QStringLiteral("^([.'])"), QRegularExpression::MultilineOption);
    text.replace(request, QStringLiteral("\\&\\1"));
    return text;
}

// A term in bold, with the words the user fills in (FILE, NAME) in italics. Its hyphens are minus
// signs, so that an option copied from the page still works.
QString roffTerm(const QString& term) {
    static const QRegularExpression placeholder(QStringLiteral("\\b[A-Z]{2,}\\b"));
    QString out;
    qsizetype at = 0;
    // Hyphens are replaced after roffEscaped, which would otherwise turn the backslash of \- into
    // \e. Empty parts are skipped, so a term that starts or ends with a placeholder leaves no
    // empty font change.
    const auto bold = [&out](const QString& part) {
        if (!part.isEmpty())
            out += QStringLiteral("\\fB") + roffEscaped(part).replace(u'-', QLatin1String("\\-")) +
                   QStringLiteral("\\fR");
    };
    // Copies the term in stretches, bold up to each placeholder and then the placeholder in
    // italics. "--out FILE" becomes \fB\-\-out \fR\fIFILE\fR. A single capital, as in "-V", stays
    // bold.
    for (auto it = placeholder.globalMatch(term); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bold(term.mid(at, match.capturedStart() - at));
        out += QStringLiteral("\\fI") + match.captured() + QStringLiteral("\\fR");
        at = match.capturedEnd();
    }
    bold(term.mid(at));
    return out;
}

QString roffHeading(const QString& title) {
    const QString upper = title.toUpper();
    // A title with spaces is quoted so that it stays one argument: "See also" gives .SH "SEE
    // ALSO".
    return QStringLiteral(".SH ") + (upper.contains(u' ') ? u'"' + upper + u'"' : upper) + u'\n';
}

QString roffItems(const QList<ManualItem>& items) {
    QString out;
    // .TP takes the next line as the tag and what follows as the indented text, so the term must
    // fill exactly one line.
    for (const ManualItem& item : items)
        out += QStringLiteral(".TP\n") +
               (item.term.isEmpty() ? QStringLiteral("\\fIno argument\\fR") : roffTerm(item.term)) + u'\n' +
               roffEscaped(item.text) + u'\n';
    return out;
}

QString roffParagraphs(const QStringList& paragraphs) {
    QString out;
    for (const QString& paragraph : paragraphs)
        out += QStringLiteral(".PP\n") + roffEscaped(paragraph) + u'\n';
    return out;
}

} // namespace

QString usageLine(const ProgramManual& manual) {
    QStringList terms;
    bool bare = false;
    // An empty term stands for running the program without arguments, which makes the others
    // optional. With forms "", "--help" and "--version" the line ends in [--help | --version];
    // without the empty one the brackets are dropped.
    for (const ManualItem& form : manual.forms) {
        if (form.term.isEmpty())
            bare = true;
        else
            terms << form.term;
    }
    QString line = QStringLiteral("usage: ") + manual.program;
    if (!terms.isEmpty()) {
        const QString joined = terms.join(QLatin1String(" | "));
        line += u' ' + (bare ? u'[' + joined + u']' : joined);
    }
    return line;
}

QString helpText(const ProgramManual& manual) {
    QString text = usageLine(manual) + u'\n' + sentence(manual.summary) + QStringLiteral("\n\nArguments:\n") +
                   listed(manual.forms);
    for (const ManualSection& section : manual.sections) {
        if (!section.inHelp)
            continue;
        text += u'\n' + section.title + QStringLiteral(":\n");
        if (!section.intro.isEmpty())
            text += QStringLiteral("  ") + section.intro + u'\n';
        text += listed(section.items);
        for (const QString& paragraph : section.paragraphs)
            text += QStringLiteral("  ") + paragraph + u'\n';
    }
    return text;
}

QString versionText(const ProgramManual& manual) {
    // The arguments are passed in one call, so a percent sign with a digit inside a value is not
    // taken for a placeholder.
    return QStringLiteral("%1 %2 (build %3)\n")
        .arg(manual.program, QLatin1String(build::version), QLatin1String(build::buildNumber));
}

std::optional<QString> informationRequested(const ProgramManual& manual, const QStringList& arguments) {
    // Only the first argument counts: "--help" after another argument gives nothing, and the
    // caller goes on as usual.
    if (arguments.isEmpty())
        return std::nullopt;
    if (arguments.first() == QLatin1String("--help"))
        return helpText(manual);
    if (arguments.first() == QLatin1String("--version"))
        return versionText(manual);
    return std::nullopt;
}

QByteArray manualPage(const ProgramManual& manual, const QString& date) {
    // The date is inserted without quotes, so it must be non-empty and free of spaces, or the
    // fields after it shift.
    QString page = QStringLiteral(".TH %1 1 %2 \"Talvo %3\" \"User Commands\"\n")
                       .arg(manual.program.toUpper().replace(u'-', QLatin1String("\\-")), date,
                            QLatin1String(build::version));
    // The form "name \- summary" on one line is what the man page index tools read for whatis and
    // apropos.
    page += roffHeading(QStringLiteral("Name")) +
            roffEscaped(manual.program).replace(u'-', QLatin1String("\\-")) + QStringLiteral(" \\- ") +
            roffEscaped(manual.summary) + u'\n';

    page += roffHeading(QStringLiteral("Synopsis"));
    for (qsizetype i = 0; i < manual.forms.size(); ++i) {
        // Without .br, roff would fill the forms into one running line.
        if (i > 0)
            page += QStringLiteral(".br\n");
        page += roffTerm(manual.program);
        if (!manual.forms[i].term.isEmpty())
            page += u' ' + roffTerm(manual.forms[i].term);
        page += u'\n';
    }
    page += roffHeading(QStringLiteral("Description")) + roffParagraphs(manual.description);
    page += roffHeading(QStringLiteral("Options")) + roffItems(manual.forms);
    for (const ManualSection& section : manual.sections) {
        page += roffHeading(section.title);
        if (!section.intro.isEmpty())
            page += QStringLiteral(".PP\n") + roffEscaped(section.intro) + u'\n';
        page += roffItems(section.items) + roffParagraphs(section.paragraphs);
    }
    if (!manual.seeAlso.isEmpty()) {
        page += roffHeading(QStringLiteral("See also"));
        // Entries must look like name(1), with a single-digit section; the two captures become
        // separate arguments below.
        static const QRegularExpression reference(QStringLiteral("^(.*)\\((\\d)\\)$"));
        QStringList references;
        for (const QString& other : manual.seeAlso) {
            const QRegularExpressionMatch match = reference.match(other);
            references << QStringLiteral(".BR %1 (%2)")
                              .arg(roffEscaped(match.captured(1)).replace(u'-', QLatin1String("\\-")),
                                   match.captured(2));
        }
        // .BR alternates bold and roman, so "foo-bar(1)" is set as a bold name and a roman "(1)".
        // The comma joins the roman argument of its line, and the line feed lets the next .BR
        // start a line.
        page += references.join(QLatin1String(",\n")) + u'\n';
    }
    return page.toUtf8();
}

// These terms must match the strings that informationRequested compares with, as nothing else ties
// the two together.
QList<ManualItem> informationForms() {
    return {{QStringLiteral("--help"), QStringLiteral("show this help and exit")},
            {QStringLiteral("--version"), QStringLiteral("show the version and build number and exit")}};
}

} // namespace talvo
