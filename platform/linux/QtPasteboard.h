#pragma once

// The clipboard port over QClipboard. X11 has no change counter, so one is kept from the clipboard's
// change notifications (which also report other programs taking the selection).
// Main thread only, as QClipboard is.

#include "platform/Pasteboard.h"

#include <QObject>

namespace talvo {

class QtPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    explicit QtPasteboard(QObject* parent = nullptr);

    QList<PasteboardItem> items() override;
    void clear() override;
    void write(const QList<PasteboardItem>& items) override;
    qint64 changeCount() override { return m_changeCount; }

private:
    qint64 m_changeCount = 0;
};

} // namespace talvo
