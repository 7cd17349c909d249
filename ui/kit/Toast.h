#pragma once

// The short confirmation at the bottom of the main window ("Copied"). One instance, made at start-up and
// shared by every view; main thread only. show() replaces the message at once and hides it 1.6 s after
// the latest call: each call restarts the wait, so an older wait never clears a newer message.

#include "model/MonotonicClock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>

namespace talvo {

class Toast : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the application")
    /// The text on screen; empty while no toast shows.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged FINAL)

public:
    static constexpr std::chrono::milliseconds holdTime{1600};

    /// Waits on `clock`, which must outlive the toast.
    explicit Toast(MonotonicClock& clock, QObject* parent = nullptr);

    QString message() const { return m_message; }
    Q_INVOKABLE void show(const QString& message);

signals:
    void messageChanged();

private:
    void setMessage(const QString& message);
    QCoro::Task<> hideLater(std::uint64_t generation);

    MonotonicClock& m_clock;
    QString m_message;
    std::uint64_t m_generation = 0;
};

} // namespace talvo
