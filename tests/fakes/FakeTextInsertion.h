#pragma once

// Records what would have been pasted or copied; an insertion can be held at its gate.

#include "dictation/TextInsertion.h"
#include "fakes/Gate.h"

#include <QList>

namespace talvo {

class FakeTextInsertion : public TextInsertion {
public:
    struct Insertion {
        QString text;
        std::optional<RunningApplication> target;
        bool smartSpacing = false;
        bool restoreClipboard = false;
    };
    QList<Insertion> insertions;
    QStringList copies;
    Gate gate;
    std::function<void(const QString&)> onInsert; // called as the text is handed over

    QCoro::Task<> insert(QString text, std::optional<RunningApplication> target, bool smartSpacing,
                         bool restoreClipboard) override {
        if (onInsert)
            onInsert(text);
        insertions.append({text, target, smartSpacing, restoreClipboard});
        co_await gate;
    }
    void copy(const QString& text) override { copies << text; }
};

} // namespace talvo
