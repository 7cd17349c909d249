#pragma once

// The port to the desktop's clipboard, as the text inserter needs it: every item with every type's
// data, writing items back, and a counter that moves whenever anyone changes the clipboard.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace talvo {

/// One clipboard item: each of its types with that type's data.
using PasteboardItem = QMap<QString, QByteArray>;

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    /// Every item now on the clipboard, in order; empty when it holds nothing.
    virtual QList<PasteboardItem> items() = 0;
    /// Empties the clipboard.
    virtual void clear() = 0;
    /// Replaces the clipboard's content with `items` in one change.
    virtual void write(const QList<PasteboardItem>& items) = 0;
    /// Moves on every change of the clipboard by this program or another.
    virtual qint64 changeCount() = 0;
};

/// Replaces the clipboard's content with `text` as plain text, as a copy the user asked for.
inline void copyPlainText(Pasteboard& pasteboard, const QString& text) {
    PasteboardItem item;
    item.insert(QStringLiteral("text/plain"), text.toUtf8());
    pasteboard.clear();
    pasteboard.write({item});
}

} // namespace talvo
