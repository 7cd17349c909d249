/*
 * Adapts fixed interface texts to the names used on a Linux desktop. adapted() tries the whole
 * text against a small table first, and otherwise copies it character by character, replacing key
 * glyphs on the way.
 */
#include "ui/kit/Texts.h"

#include <QHash>

namespace talvo {

QString Texts::adapted(const QString& text) {
    static const QHash<QString, QString> whole{
        {QStringLiteral("on this Mac"), QStringLiteral("on this computer")},
        {QStringLiteral("Apple Intelligence"), QStringLiteral("a local language model")},
        {QStringLiteral("Open System Settings"), QStringLiteral("Open Settings")},
    };
    // Matches the entire text: "on this Mac" inside a longer sentence is left as it is.
    if (const auto it = whole.constFind(text); it != whole.constEnd())
        return *it;
    static const QHash<QChar, QString> keys{
        {QChar(0x2318), QStringLiteral("Ctrl")},  // ⌘
        {QChar(0x2325), QStringLiteral("Alt")},   // ⌥
        {QChar(0x2303), QStringLiteral("Ctrl")},  // ⌃
        {QChar(0x21E7), QStringLiteral("Shift")}, // ⇧
    };
    QString out;
    // Traced for "⇧⌘C": "Shift", "+", "Ctrl", "+", then "C", giving "Shift+Ctrl+C". A glyph at the
    // end or before a blank gets no "+". The glyphs are single UTF-16 units, so surrogate pairs
    // pass through intact.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto key = keys.constFind(text[i]);
        if (key == keys.constEnd()) {
            out += text[i];
            continue;
        }
        out += *key;
        // A key glyph directly followed by another key or character forms a combination.
        if (i + 1 < text.size() && !text[i + 1].isSpace())
            out += u'+';
    }
    return out;
}

QString Texts::accessibilityHowTo() {
    return QStringLiteral("Talvo notices the key and types through the X server, which needs the XTEST and "
                          "XInput extensions. Log in to an X11 session (or one with XWayland) and open Talvo "
                          "again.");
}

} // namespace talvo
