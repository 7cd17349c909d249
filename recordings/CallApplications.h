#pragma once

// The applications the meeting detector knows: call programs by name, and the browsers a call may run
// in. Each program is listed under every identifier it can show up with (desktop-file id, Flatpak id,
// executable file name, window class, bundle identifier). Identifiers are compared exactly, case
// included.

#include <QHash>
#include <QString>

namespace talvo::CallApplications {

/// Identifier of a call program to the name the offer shows ("Zoom").
const QHash<QString, QString>& callApps();

/// Identifier of a web browser to the name of the call service assumed in it.
const QHash<QString, QString>& browsers();

} // namespace talvo::CallApplications
