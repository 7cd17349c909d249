/*
 * Keeps a snapshot of what each row's functions last returned and serves the view from it, so
 * data() never calls into the settings. A user action checks the row's kind, runs the row's own
 * function and then calls refresh(). That reads everything again, replaces the snapshots that
 * differ and signals just those rows. Rows are fixed at construction, so row indexes stay valid
 * for the section's whole life.
 */
#include "ui/settings/FormSection.h"

namespace talvo {

namespace {

// These strings are what the view receives as "kind", so renaming one means changing the view as
// well. The switch has no default, which lets a compiler warn about a kind left out.
QString kindName(FormRow::Kind kind) {
    switch (kind) {
    case FormRow::Kind::toggle:
        return QStringLiteral("toggle");
    case FormRow::Kind::picker:
        return QStringLiteral("picker");
    case FormRow::Kind::caption:
        return QStringLiteral("caption");
    case FormRow::Kind::value:
        return QStringLiteral("value");
    case FormRow::Kind::buttons:
        return QStringLiteral("buttons");
    case FormRow::Kind::slot:
        return QStringLiteral("slot");
    }
    return {};
}

} // namespace

QVariantMap pickerItem(const QString& text) {
    return {{QStringLiteral("text"), text}, {QStringLiteral("divider"), false}};
}

QVariantMap pickerDivider() { return {{QStringLiteral("text"), QString()}, {QStringLiteral("divider"), true}}; }

FormSection::FormSection(std::function<QString()> title, std::vector<FormRow> rows, std::function<bool()> shown,
                         QObject* parent)
    : QAbstractListModel(parent), m_titleOf(std::move(title)), m_shownOf(std::move(shown)),
      m_rows(std::move(rows)) {
    // The first snapshot is taken here, so the section is complete before a view attaches and no
    // signal is needed.
    m_title = m_titleOf ? m_titleOf() : QString();
    m_shown = !m_shownOf || m_shownOf();
    m_values.reserve(m_rows.size());
    for (const FormRow& row : m_rows)
        m_values.push_back(read(row));
}

// Supplies the fallback for each function a row leaves unset: shown and enabled become true,
// checked false, and current -1, meaning nothing chosen.
FormSection::Values FormSection::read(const FormRow& row) const {
    Values v;
    v.text = row.dynamicText ? row.dynamicText() : row.text;
    v.shown = !row.shown || row.shown();
    v.enabled = !row.enabled || row.enabled();
    v.checked = row.checked && row.checked();
    if (row.options)
        v.options = row.options();
    v.current = row.current ? row.current() : -1;
    if (row.value)
        v.value = row.value();
    return v;
}

int FormSection::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FormSection::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FormRow& row = m_rows[size_t(index.row())];
    const Values& v = m_values[size_t(index.row())];
    switch (role) {
    case KindRole:
        return kindName(row.kind);
    case TextRole:
        return v.text;
    case KeyRole:
        return row.key;
    case ToneRole:
        return row.tone;
    case MarkdownRole:
        return row.markdown;
    case ShownRole:
        return v.shown;
    case EnabledRole:
        return v.enabled;
    case CheckedRole:
        return v.checked;
    case OptionsRole:
        return v.options;
    case CurrentRole:
        return v.current;
    case ValueRole:
        return v.value;
    default:
        return {};
    }
}

// EnabledRole goes out as "usable", so a delegate must ask for that name; `enabled` is already a
// property of every QML Item.
QHash<int, QByteArray> FormSection::roleNames() const {
    return {{KindRole, "kind"},       {TextRole, "text"},       {KeyRole, "key"},         {ToneRole, "tone"},
            {MarkdownRole, "markdown"}, {ShownRole, "shown"},   {EnabledRole, "usable"}, {CheckedRole, "checked"},
            {OptionsRole, "options"}, {CurrentRole, "current"}, {ValueRole, "value"}};
}

// With duplicate keys the first row wins.
int FormSection::find(const QString& key) const {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key == key)
            return int(i);
    }
    return -1;
}

void FormSection::setChecked(int row, bool on) {
    if (row < 0 || row >= rowCount())
        return;
    const FormRow& r = m_rows[size_t(row)];
    // Whether the row is enabled comes from the snapshot, that is, from what the view was last
    // told.
    if (r.kind != FormRow::Kind::toggle || !r.setChecked || !m_values[size_t(row)].enabled)
        return;
    r.setChecked(on);
    // A setter that refused (or a value that did not change) still puts the control back to the truth.
    refresh();
}

void FormSection::choose(int row, int index) {
    if (row < 0 || row >= rowCount())
        return;
    const FormRow& r = m_rows[size_t(row)];
    if (r.kind != FormRow::Kind::picker || !r.choose)
        return;
    const QVariantList& options = m_values[size_t(row)].options;
    // Dividers take up an index of their own. With the items A, divider, B, index 1 is refused and
    // index 2 reaches the row's function as 2, so that function must count dividers as well.
    if (index < 0 || index >= options.size() || options[index].toMap().value(QStringLiteral("divider")).toBool())
        return;
    r.choose(index);
    refresh();
}

void FormSection::press(int row, int index) {
    if (row < 0 || row >= rowCount())
        return;
    const FormRow& r = m_rows[size_t(row)];
    if (r.kind != FormRow::Kind::buttons || !r.press)
        return;
    // The index is passed on as given; the row's function decides what to do with one it does not
    // know.
    r.press(index);
    refresh();
}

void FormSection::refresh() {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Values v = read(m_rows[i]);
        if (v == m_values[i])
            continue;
        // Stored before the signal, since a view may read the row again while dataChanged is being
        // delivered.
        m_values[i] = std::move(v);
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at);
    }
    // Title and visibility share one signal, so a change to both is reported once.
    const QString title = m_titleOf ? m_titleOf() : QString();
    const bool shown = !m_shownOf || m_shownOf();
    if (title != m_title || shown != m_shown) {
        m_title = title;
        m_shown = shown;
        emit changed();
    }
}

} // namespace talvo
