#include "ui/kit/Toast.h"

#include <QPointer>

namespace talvo {

Toast::Toast(MonotonicClock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void Toast::show(const QString& message) {
    setMessage(message);
    hideLater(++m_generation);
}

void Toast::setMessage(const QString& message) {
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

QCoro::Task<> Toast::hideLater(std::uint64_t generation) {
    QPointer<Toast> self(this);
    co_await m_clock.sleep(holdTime);
    // A later show() moved the generation on: its own wait hides the toast.
    if (self && self->m_generation == generation)
        self->setMessage(QString());
}

} // namespace talvo
