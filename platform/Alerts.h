#pragma once

// Modal messages with buttons. The application shows them as dialogs; tests answer them.

#include <QString>
#include <QStringList>

namespace talvo {

struct Alert {
    enum class Style { informational, warning };
    QString message;
    QString informativeText;
    /// In order; the first is the default. Empty: a single "OK".
    QStringList buttons;
    Style style = Style::warning;
};

class Alerts {
public:
    virtual ~Alerts() = default;
    /// Shows the alert and waits for the user (events keep running meanwhile). Answers the index of the
    /// chosen button, or -1 when the alert was closed without one.
    virtual int run(const Alert& alert) = 0;
};

} // namespace talvo
