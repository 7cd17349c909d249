#pragma once

// The style class of the application that dictated text goes into, from its application identifier.

#include <QString>

#include <optional>

namespace talvo {

enum class AppCategory { email, chat, code, general };

QString rawValue(AppCategory category);
/// The category whose raw value ("email", "chat", "code", "general") is exactly `raw`, or nothing.
std::optional<AppCategory> appCategoryFromRaw(QStringView raw);
/// The category of the application with this identifier; `general` for none or an unknown one. Pure.
AppCategory categoryForBundleID(const std::optional<QString>& bundleID);

} // namespace talvo
