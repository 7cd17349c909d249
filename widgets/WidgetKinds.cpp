/*
 * Holds the fixed catalogue of widget kinds as one list, built on first use and shared by later
 * callers, and looks an entry up by its exact, case-sensitive kind string.
 */
#include "widgets/WidgetKinds.h"

namespace talvo {

const QList<WidgetKind>& WidgetKind::all() {
    static const QList<WidgetKind> kinds{
        {QStringLiteral("OrvikToday"), QStringLiteral("Words Today"),
         QStringLiteral("Words dictated today and your streak."), false},
        {QStringLiteral("OrvikQuickRecord"), QStringLiteral("Quick Record"),
         QStringLiteral("Start a voice note or a meeting recording in one click."), false},
        {QStringLiteral("OrvikWeek"), QStringLiteral("This Week"),
         QStringLiteral("Words per day, time saved, and quick record buttons."), true},
    };
    return kinds;
}

// Returns a copy of the entry. An unknown or empty kind gives nullopt, which
// WidgetPlacements::load takes as damage.
std::optional<WidgetKind> WidgetKind::find(const QString& kind) {
    for (const WidgetKind& k : all()) {
        if (k.kind == kind)
            return k;
    }
    return std::nullopt;
}

} // namespace talvo
