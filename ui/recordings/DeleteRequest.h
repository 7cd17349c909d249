#pragma once

// How a view of one recording (its page, its inspector) asks for that recording to be deleted: it
// requests, and the recordings page on screen, the one place that confirms and deletes, answers by
// asking the user. Requesting deletes nothing by itself; when no recordings page is on screen nobody
// listens and the request is gone, so a page shown later never picks it up. The application makes one
// and hands it to both sides. Main thread only.

#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class DeleteRequest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
public:
    using QObject::QObject;

    /// Asks to delete the recording `id`; a null id asks nothing.
    Q_INVOKABLE void request(const QUuid& id) {
        if (!id.isNull())
            emit requested(id);
    }
    /// The same for an id in text form, as QML holds it; text that is no id asks nothing.
    Q_INVOKABLE void requestText(const QString& id) { request(QUuid::fromString(id)); }

signals:
    void requested(const QUuid& id);
};

} // namespace talvo
