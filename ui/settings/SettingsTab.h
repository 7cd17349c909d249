#pragma once

// One tab of the settings window: its title and symbol and the groups of its form. A tab reads the
// settings again whenever one it shows changes (and when it appears), so it keeps no copy of its own.
// Main thread only.

#include "ui/settings/FormSection.h"

#include <QObject>
#include <QQmlListProperty>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace talvo {

class SettingsTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString symbol READ symbol CONSTANT FINAL)
    Q_PROPERTY(QQmlListProperty<talvo::FormSection> sections READ sectionList CONSTANT FINAL)

public:
    SettingsTab(QString title, QString symbol, QObject* parent = nullptr);

    QString title() const { return m_title; }
    QString symbol() const { return m_symbol; }
    const QList<FormSection*>& sections() const { return m_sections; }
    QQmlListProperty<FormSection> sectionList();

    /// The tab came on screen: reads what it shows again (and whatever else it reads only then).
    Q_INVOKABLE virtual void appeared();
    /// The tab left the screen (another tab was picked, or the window closed).
    virtual void disappeared() {}
    /// Reads every row of every group again.
    void refresh();

    /// The group and row named `key`; {nullptr, -1} when there is none.
    std::pair<FormSection*, int> row(const QString& key) const;

protected:
    FormSection* addSection(std::function<QString()> title, std::vector<FormRow> rows,
                            std::function<bool()> shown = {});
    /// A fixed header.
    static std::function<QString()> fixed(const QString& title);
    /// Refreshes the tab whenever `signal` of `sender` fires.
    template <typename Sender, typename Signal>
    void refreshOn(Sender* sender, Signal signal) {
        connect(sender, signal, this, &SettingsTab::refresh);
    }

private:
    QString m_title;
    QString m_symbol;
    QList<FormSection*> m_sections;
};

/// A toggle row bound to a getter and a setter of `object`.
template <typename T>
FormRow toggleRow(const QString& text, T* object, bool (T::*get)() const, void (T::*set)(bool)) {
    FormRow row;
    row.kind = FormRow::Kind::toggle;
    row.text = text;
    row.key = text;
    row.checked = [object, get] { return (object->*get)(); };
    row.setChecked = [object, set](bool on) { (object->*set)(on); };
    return row;
}

/// A picker row over `values`, shown by `names` in the same order, bound to a getter and a setter of
/// `object`. Every pick calls the setter, also of the value already stored.
template <typename T, typename V>
FormRow pickerRow(const QString& text, const QList<V>& values, const QStringList& names, T* object,
                  V (T::*get)() const, void (T::*set)(V)) {
    FormRow row;
    row.kind = FormRow::Kind::picker;
    row.text = text;
    row.key = text;
    row.options = [names] {
        QVariantList items;
        for (const QString& name : names)
            items << pickerItem(name);
        return items;
    };
    row.current = [values, object, get] { return int(values.indexOf((object->*get)())); };
    row.choose = [values, object, set](int index) { (object->*set)(values.at(index)); };
    return row;
}

/// A caption row in `tone`.
FormRow captionRow(const QString& text, const QString& tone = QStringLiteral("secondary"));
/// A slot for the tab's own component `key`.
FormRow slotRow(const QString& key);

} // namespace talvo
