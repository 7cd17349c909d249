#pragma once

// The sections' titles, here rather than in AppState.cpp so that the launcher, which links none of the
// model, lists the View menu's commands in its help under the same titles.

#include "model/AppState.h"

namespace talvo {

inline QString sidebarTitle(SidebarItem item) {
    switch (item) {
    case SidebarItem::overview:
        return QStringLiteral("Overview");
    case SidebarItem::history:
        return QStringLiteral("History");
    case SidebarItem::meetings:
        return QStringLiteral("Meetings");
    case SidebarItem::notes:
        return QStringLiteral("Voice Notes");
    case SidebarItem::files:
        return QStringLiteral("Files");
    case SidebarItem::ask:
        return QStringLiteral("Ask Talvo");
    case SidebarItem::vocabulary:
        return QStringLiteral("Dictionary & Snippets");
    }
    return {};
}

} // namespace talvo
