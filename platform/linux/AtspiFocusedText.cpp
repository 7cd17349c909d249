// GLib headers use "signals" as a field name, which Qt defines as a keyword: include them first.
#include <atspi/atspi.h>

#include "platform/linux/AtspiFocusedText.h"
#include "platform/linux/AtspiObjects.h"

#include <QList>

#include <memory>

namespace talvo {

namespace {

// A focused field lies a few levels down; the budget keeps a huge tree from stalling the paste.
constexpr int nodeBudget = 4000;
constexpr int depthLimit = 40;

using atspi::hasState;
using atspi::Ref;

AtspiAccessible* findFocused(AtspiAccessible* object, int depth, int& budget) {
    if (--budget < 0 || depth > depthLimit)
        return nullptr;
    if (hasState(object, ATSPI_STATE_FOCUSED))
        return static_cast<AtspiAccessible*>(g_object_ref(object));
    const gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < count; ++i) {
        Ref child(atspi_accessible_get_child_at_index(object, i, nullptr));
        if (!child)
            continue;
        // Inactive windows cannot hold the focus the user types into.
        if (depth == 0 && !hasState(child.get(), ATSPI_STATE_ACTIVE))
            continue;
        if (AtspiAccessible* found = findFocused(child.get(), depth + 1, budget))
            return found;
    }
    return nullptr;
}

// AT-SPI counts characters (code points); the caller counts UTF-16 units.
qsizetype utf16Offset(const QString& text, int characters) {
    qsizetype units = 0;
    for (int i = 0; i < characters && units < text.size(); ++i)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return units;
}

} // namespace

AtspiFocusedText::AtspiFocusedText() {
    // 0 is a fresh start and 1 an earlier one in this process; anything else means no accessibility bus,
    // and the library aborts the program on the first call that needs one.
    const int status = atspi_init();
    m_ready = status == 0 || status == 1;
    if (m_ready)
        atspi_set_timeout(500, 2000);
}

std::optional<FocusedText> AtspiFocusedText::focusedText(qint64 pid) {
    if (!m_ready)
        return std::nullopt;
    Ref desktop(atspi_get_desktop(0));
    if (!desktop)
        return std::nullopt;
    int budget = nodeBudget;
    Ref focused;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < apps && !focused; ++i) {
        Ref app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (!app)
            continue;
        if (pid > 0 && qint64(atspi_accessible_get_process_id(app.get(), nullptr)) != pid)
            continue;
        focused.reset(findFocused(app.get(), 0, budget));
    }
    if (!focused)
        return std::nullopt;
    AtspiText* text = atspi_accessible_get_text_iface(focused.get());
    if (!text)
        return std::nullopt;
    GError* error = nullptr;
    const gint count = atspi_text_get_character_count(text, &error);
    gchar* raw = error ? nullptr : atspi_text_get_text(text, 0, count, &error);
    int caret = error ? -1 : atspi_text_get_caret_offset(text, &error);
    if (!error && atspi_text_get_n_selections(text, nullptr) > 0) {
        AtspiRange* range = atspi_text_get_selection(text, 0, nullptr);
        if (range) {
            caret = qMin(range->start_offset, range->end_offset);
            g_free(range);
        }
    }
    g_object_unref(text);
    if (error) {
        g_error_free(error);
        g_free(raw);
        return std::nullopt;
    }
    FocusedText result;
    result.value = QString::fromUtf8(raw ? raw : "");
    g_free(raw);
    if (caret < 0)
        return std::nullopt;
    // Offsets on the bus count characters, but Qt applications count UTF-16 units; the character count
    // the application gave says which (the two differ only where the text has characters beyond the
    // basic plane).
    const bool countsUnits = count == result.value.size() && count != result.value.toUcs4().size();
    result.caret = countsUnits ? qMin(qsizetype(caret), result.value.size()) : utf16Offset(result.value, caret);
    return result;
}

} // namespace talvo
