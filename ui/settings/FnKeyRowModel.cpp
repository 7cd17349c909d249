/*
 * Turns the takeover's conflict state into a flag and a sentence for the row, read at
 * construction, on retry() and whenever the application becomes active.
 */
#include "ui/settings/FnKeyRowModel.h"

#include "dictation/FnKeyTakeover.h"

#include <QGuiApplication>

namespace talvo {

FnKeyRowModel::FnKeyRowModel(FnKeyTakeover& takeover, QObject* parent) : QObject(parent), m_takeover(takeover) {
    recheck();
    // Without a QGuiApplication the cast gives null, and the row then changes only through
    // explicit calls.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                recheck();
        });
    }
}

void FnKeyRowModel::retry() {
    m_takeover.setFnKeyTakeover(true);
    recheck();
}

void FnKeyRowModel::recheck() {
    const bool conflicts = m_takeover.conflicts();
    // On this desktop what keeps the key from Talvo is another program holding it.
    const QString text = conflicts ? QStringLiteral("Another program holds the Menu key, so Talvo doesn't get it")
                                   : QStringLiteral("The Menu key is reserved for Talvo, so it won't open context menus");
    // The text is compared too because m_conflicts starts false: with no conflict on the first
    // read, the flag alone would look unchanged and the text would stay empty.
    if (conflicts == m_conflicts && text == m_text)
        return;
    m_conflicts = conflicts;
    m_text = text;
    emit changed();
}

} // namespace talvo
