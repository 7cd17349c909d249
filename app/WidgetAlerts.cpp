/*
 * Shows an alert as a message box with its buttons added in the given order and returns the index
 * of the one clicked, or -1 if none was.
 */
#include "app/WidgetAlerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace talvo {

int WidgetAlerts::run(const Alert& alert) {
    QMessageBox box(alert.style == Alert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                    QApplication::applicationDisplayName(), alert.message);
    // Messages carry file names, links and errors from outside: never rich text.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(alert.informativeText);
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    QList<QAbstractButton*> buttons;
    for (const QString& title : titles)
        buttons << box.addButton(title, QMessageBox::AcceptRole);
    box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    // A single button also answers Escape. With several, all in the accept role, Qt finds no
    // escape button, so Escape cannot choose for the user.
    box.setEscapeButton(buttons.size() == 1 ? buttons.first() : nullptr);
    box.exec();
    return buttons.indexOf(box.clickedButton());
}

} // namespace talvo
