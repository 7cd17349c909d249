#pragma once

// Audio and video files dropped on the overview or the files card: each local file whose extension is
// a media one (compared without regard to case) becomes its own import. Everything else is ignored
// without a message.
// Main thread only.

#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class RecorderControl;

class MediaDrop : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")

public:
    /// The 15 lower-case extensions taken.
    static const QSet<QString>& mediaExtensions();

    /// `recorder` must outlive the object.
    explicit MediaDrop(RecorderControl& recorder, QObject* parent = nullptr);

    /// True when at least one of `urls` is a local file. The imports start after the call returns, one
    /// per taken file, in order.
    Q_INVOKABLE bool handleMediaDrop(const QList<QUrl>& urls);

private:
    RecorderControl& m_recorder;
};

} // namespace talvo
