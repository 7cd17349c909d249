/*
 * Cuts a URL into scheme, host and raw query, and looks up single items in such a query. Splitting
 * comes before percent-decoding in both functions, so an encoded delimiter such as %26 stays part
 * of the value it belongs to.
 */
#include "app/TalvoURL.h"

#include <QRegularExpression>
#include <QUrl>

namespace talvo {

namespace {

QString decoded(const QString& part) {
    return QUrl::fromPercentEncoding(part.toUtf8());
}

} // namespace

std::optional<URLParts> splitURL(const QString& text) {
    if (!QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):([^#]*)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    URLParts parts;
    parts.scheme = match.captured(1);
    QString rest = match.captured(2);
    // The query goes first, so that a slash, colon or @ in it is not taken for part of the
    // authority.
    if (const qsizetype mark = rest.indexOf(u'?'); mark >= 0) {
        parts.query = rest.mid(mark + 1);
        rest.truncate(mark);
    }
    if (rest.startsWith(QLatin1String("//"))) {
        QString authority = rest.mid(2);
        authority.truncate(authority.indexOf(u'/') >= 0 ? authority.indexOf(u'/') : authority.size());
        // For //me@Host:80/x the authority shrinks from me@Host:80 to Host:80 and then to Host.
        authority = authority.mid(authority.lastIndexOf(u'@') + 1);
        // A port follows the last colon, unless that colon belongs to a bracketed IPv6 address.
        if (const qsizetype colon = authority.lastIndexOf(u':');
            colon >= 0 && colon > authority.lastIndexOf(u']'))
            authority.truncate(colon);
        if (!authority.isEmpty())
            parts.host = decoded(authority);
    }
    return parts;
}

std::optional<QString> queryItemValue(const QString& query, const QString& name) {
    // The first match decides: url&url=x gives nothing for url, and url=a=b gives a=b.
    for (const QString& item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (decoded(equals < 0 ? item : item.left(equals)) != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return decoded(item.mid(equals + 1));
    }
    return std::nullopt;
}

} // namespace talvo
