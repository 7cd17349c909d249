#pragma once

#include "platform/DesktopInput.h"
#include "platform/FocusedText.h"

#include <QStringList>

#include <functional>

namespace talvo {

/// Records what would reach the desktop, in order: "activate:<pid>", "paste" or "paste+shift".
class FakeDesktopInput : public DesktopInput {
public:
    QStringList events;
    std::function<void()> onPaste;

    bool activate(const RunningApplication& app) override {
        events.append(QStringLiteral("activate:%1").arg(app.pid));
        return true;
    }
    void postPaste(bool terminal) override {
        events.append(terminal ? QStringLiteral("paste+shift") : QStringLiteral("paste"));
        if (onPaste)
            onPaste();
    }
};

/// A focused field the test fills in; none when `field` is empty.
class FakeFocusedTextReader : public FocusedTextReader {
public:
    std::optional<FocusedText> field;
    QList<qint64> askedPids;

    std::optional<FocusedText> focusedText(qint64 pid) override {
        askedPids.append(pid);
        return field;
    }
};

} // namespace talvo
