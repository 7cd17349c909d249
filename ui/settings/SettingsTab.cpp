/*
 * Holds a tab's groups in the order they were added and passes a refresh on to each of them. The
 * free functions at the end build rows that need no getter or setter.
 */
#include "ui/settings/SettingsTab.h"

namespace talvo {

SettingsTab::SettingsTab(QString title, QString symbol, QObject* parent)
    : QObject(parent), m_title(std::move(title)), m_symbol(std::move(symbol)) {}

QQmlListProperty<FormSection> SettingsTab::sectionList() {
    return QQmlListProperty<FormSection>(this, &m_sections);
}

void SettingsTab::appeared() { refresh(); }

void SettingsTab::refresh() {
    for (FormSection* section : std::as_const(m_sections))
        section->refresh();
}

std::pair<FormSection*, int> SettingsTab::row(const QString& key) const {
    // The first match wins, so of two rows with the same key in different groups only the earlier
    // group's is found.
    for (FormSection* section : m_sections) {
        if (const int at = section->find(key); at >= 0)
            return {section, at};
    }
    return {nullptr, -1};
}

FormSection* SettingsTab::addSection(std::function<QString()> title, std::vector<FormRow> rows,
                                     std::function<bool()> shown) {
    // The tab is the parent and deletes the group with itself; the returned pointer is not the
    // caller's to delete.
    auto* section = new FormSection(std::move(title), std::move(rows), std::move(shown), this);
    m_sections.append(section);
    return section;
}

std::function<QString()> SettingsTab::fixed(const QString& title) {
    return [title] { return title; };
}

FormRow captionRow(const QString& text, const QString& tone) {
    FormRow row;
    row.kind = FormRow::Kind::caption;
    row.text = text;
    // The text doubles as the key, so two captions with the same words cannot be told apart by
    // row().
    row.key = text;
    row.tone = tone;
    return row;
}

FormRow slotRow(const QString& key) {
    FormRow row;
    row.kind = FormRow::Kind::slot;
    row.key = key;
    return row;
}

} // namespace talvo
