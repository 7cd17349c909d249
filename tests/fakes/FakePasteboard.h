#pragma once

#include "platform/Pasteboard.h"

namespace talvo {

/// A clipboard of several items whose change counter moves on every write, like a real one.
class FakePasteboard : public Pasteboard {
public:
    QList<PasteboardItem> content;

    QList<PasteboardItem> items() override { return content; }
    void clear() override {
        content.clear();
        ++m_changes;
    }
    void write(const QList<PasteboardItem>& items) override {
        content = items;
        ++m_changes;
    }
    qint64 changeCount() override { return m_changes; }

    /// Another program copies something.
    void copyFromElsewhere(const PasteboardItem& item) { write({item}); }

private:
    qint64 m_changes = 0;
};

} // namespace talvo
