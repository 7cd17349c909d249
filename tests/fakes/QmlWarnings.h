#pragma once

// Collects the warnings by which Qt Quick tells that a page is wrong although it may look right: a
// binding or polish loop, a script error, a value a property cannot take, a component made while its
// previous instance is still being made. Installed for its lifetime; every message still goes on to
// the previous handler, so the test log shows it too. One at a time.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace talvo::test {

class QmlWarnings {
public:
    QmlWarnings() {
        caught().clear();
        previous() = qInstallMessageHandler(&collect);
    }
    ~QmlWarnings() { qInstallMessageHandler(previous()); }
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    /// What was caught so far, in order.
    QStringList lines() const { return caught(); }

    static bool matters(const QString& text) {
        static const char* const marks[] = {"Binding loop detected", "Polish loop", "TypeError", "ReferenceError",
                                            "Unable to assign", "Cannot create new component instance"};
        for (const char* mark : marks)
            if (text.contains(QLatin1String(mark)))
                return true;
        return false;
    }

private:
    static QStringList& caught() {
        static QStringList lines;
        return lines;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (matters(text))
            caught() << text;
        if (previous())
            previous()(type, context, text);
    }
};

} // namespace talvo::test
