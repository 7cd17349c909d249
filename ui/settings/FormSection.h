#pragma once

// One titled group of a settings form: its rows (toggles, pickers, captions, read-only values, buttons
// and slots where a tab places a component of its own), each reading and writing the settings through
// functions its tab gives. `refresh()` reads every row again and reports only the rows whose values
// changed, so a control keeps its focus and a value changed elsewhere shows at once. Main thread only.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace talvo {

struct FormRow {
    enum class Kind { toggle, picker, caption, value, buttons, slot };
    Kind kind = Kind::caption;
    /// The label, the caption's text, or the value row's label.
    QString text;
    /// A slot's component name; for the other rows a name tests and the window find the row by.
    QString key;
    /// Captions: "secondary" (default), "orange", "primary" or "mono".
    QString tone = QStringLiteral("secondary");
    /// Captions whose text holds **bold** parts.
    bool markdown = false;

    std::function<QString()> dynamicText; ///< replaces `text` when set
    std::function<bool()> shown;          ///< always shown when not set
    std::function<bool()> enabled;        ///< always enabled when not set
    std::function<bool()> checked;        ///< toggles
    std::function<void(bool)> setChecked;
    /// Pickers: the items, each {text, divider}; buttons: the button texts.
    std::function<QVariantList()> options;
    std::function<int()> current; ///< pickers: the chosen item, -1 for none
    std::function<void(int)> choose;
    std::function<void(int)> press; ///< buttons: the index of the one pressed
    std::function<QString()> value; ///< value rows
};

class FormSection : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings tab")
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(bool shown READ shown NOTIFY changed FINAL)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TextRole,
        KeyRole,
        ToneRole,
        MarkdownRole,
        ShownRole,
        EnabledRole,
        CheckedRole,
        OptionsRole,
        CurrentRole,
        ValueRole,
    };

    /// `title` empty: a group without a header; `shown` not set: always shown.
    FormSection(std::function<QString()> title, std::vector<FormRow> rows, std::function<bool()> shown = {},
                QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString title() const { return m_title; }
    bool shown() const { return m_shown; }

    /// The row named `key`, or -1.
    Q_INVOKABLE int find(const QString& key) const;
    /// The user turned a toggle on or off. Nothing for rows that are not enabled toggles.
    Q_INVOKABLE void setChecked(int row, bool on);
    /// The user picked item `index` of a picker; also when it is the item already chosen.
    Q_INVOKABLE void choose(int row, int index);
    /// The user pressed button `index` of a buttons row.
    Q_INVOKABLE void press(int row, int index);

    /// Reads every row again; emits dataChanged for the rows that changed and `changed` when the title
    /// or the section's visibility did.
    void refresh();

signals:
    void changed();

private:
    struct Values {
        QString text;
        bool shown = true;
        bool enabled = true;
        bool checked = false;
        QVariantList options;
        int current = -1;
        QString value;
        bool operator==(const Values&) const = default;
    };
    Values read(const FormRow& row) const;

    std::function<QString()> m_titleOf;
    std::function<bool()> m_shownOf;
    std::vector<FormRow> m_rows;
    std::vector<Values> m_values;
    QString m_title;
    bool m_shown = true;
};

/// A picker item.
QVariantMap pickerItem(const QString& text);
/// The line between groups of picker items; it cannot be chosen.
QVariantMap pickerDivider();

} // namespace talvo
