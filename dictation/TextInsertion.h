#pragma once

// How finished dictation text reaches the application the user was working in. The dictation session
// talks to this interface; TextInserter is the desktop's implementation, and tests use a fake.

#include "platform/ActiveApplicationWatcher.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace talvo {

class TextInsertion {
public:
    virtual ~TextInsertion() = default;

    /// Pastes `text` into `target` as if the user had: brings the target to the front when another
    /// application is, adds a leading blank when `smartSpacing` says the text would stick to the word
    /// before the caret, pastes through the clipboard and, when `restoreClipboard` is on, gives the
    /// previous clipboard back afterwards. Main thread; returns after the paste (and the restore check);
    /// never throws. Empty text does nothing.
    virtual QCoro::Task<> insert(QString text, std::optional<RunningApplication> target, bool smartSpacing,
                                 bool restoreClipboard) = 0;

    /// Only puts `text` on the clipboard as plain text, for when pasting into other applications is not
    /// allowed. Unlike the paste, it carries no marker that hides it from clipboard managers: the copy is
    /// the user's to keep.
    virtual void copy(const QString& text) = 0;
};

} // namespace talvo
