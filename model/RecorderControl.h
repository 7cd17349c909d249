#pragma once

// What the shell, the menus, links, notifications and the tray ask of the recorder. The recorder
// implements it; everything here runs on the main thread.

#include "model/RecorderStatus.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace talvo {

class RecorderControl : public RecorderStatus {
public:
    /// Seconds since the running recording started; 0 before the first start, and it keeps its last
    /// value after a stop.
    virtual double elapsed() const = 0;

    /// Starts a recording of `kind` (meeting or note; a file request is ignored). `appName` names the
    /// calling application when one is known. Ignored while a recording runs. Every failure is shown to
    /// the user; nothing is thrown.
    virtual QCoro::Task<> start(RecordingKind kind, std::optional<QString> appName) = 0;
    /// Stops the running recording, stores its duration and queues it for transcription; while idle it
    /// changes nothing.
    virtual QCoro::Task<> stop() = 0;
    /// Adds a bookmark at the current recording time; nothing while idle.
    virtual void bookmark() = 0;

    /// One file recording per local file, in order, each queued for transcription. Returns at once.
    virtual void importFile(const QList<QUrl>& files) = 0;
    /// Imports the link as typed or pasted (trimmed, given a scheme when it has none); an unusable link
    /// is reported to the user. The download continues after the call has returned.
    virtual void importLink(const QString& text) = 0;
};

} // namespace talvo
