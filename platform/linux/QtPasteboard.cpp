#include "platform/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace talvo {

namespace {

// Types Qt makes up from others; writing them back would only duplicate data.
bool isDerivedType(const QString& type) {
    return type == QLatin1String("application/x-qt-image") || type.startsWith(QLatin1String("TARGETS")) ||
           type == QLatin1String("MULTIPLE") || type == QLatin1String("TIMESTAMP") ||
           type == QLatin1String("SAVE_TARGETS");
}

} // namespace

QtPasteboard::QtPasteboard(QObject* parent) : QObject(parent) {
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_changeCount;
    });
}

QList<PasteboardItem> QtPasteboard::items() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return {};
    const QStringList formats = data->formats();
    if (formats.isEmpty())
        return {};
    PasteboardItem item;
    for (const QString& type : formats) {
        if (isDerivedType(type))
            continue;
        const QByteArray bytes = data->data(type);
        if (!bytes.isNull())
            item.insert(type, bytes);
    }
    // X11 clipboards hold one item, with every type the owner offers.
    return {item};
}

void QtPasteboard::clear() {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void QtPasteboard::write(const QList<PasteboardItem>& items) {
    auto* data = new QMimeData;
    // One item is all an X11 clipboard holds; later items' types are added where the first lacks them.
    for (const PasteboardItem& item : items) {
        for (auto it = item.begin(); it != item.end(); ++it) {
            if (!data->hasFormat(it.key()))
                data->setData(it.key(), it.value());
        }
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace talvo
