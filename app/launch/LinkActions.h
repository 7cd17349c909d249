#pragma once

// Links of the "talvo" scheme: the host of a link names what it asks for. The program carries them
// out; the launcher lists them in its help from the same table.

#include "manual/ProgramManual.h"

#include <QString>

#include <optional>

namespace talvo {

enum class LinkAction {
    /// Starts a voice note.
    note,
    /// Starts a meeting recording.
    meeting,
    /// Stops the running recording.
    stop,
    /// Starts or stops hands-free dictation.
    dictate,
    /// Shows the main window on the dictation history.
    history,
    /// Imports the link of the query item "url".
    transcribe,
    /// Shows the main window on Ask Talvo.
    ask,
    /// Shows the main window; every other host, and none, asks for this too.
    open,
};

/// The action of a link's host, compared exactly (case and all).
LinkAction linkAction(const std::optional<QString>& host);

/// One link per action, as `talvo --help` lists them.
QList<ManualItem> linkForms();

} // namespace talvo
