#pragma once

// A recording's transcript and write-up as a text file: plain text, Markdown, SubRip or WebVTT
// subtitles. render() is a pure function of the record and may run on any thread; TranscriptExport asks
// the user where to save and writes the file, on the main thread.

#include "model/Records.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace talvo {

class Alerts;
class FileChooser;

/// The export formats; the raw value of each is its file extension and its identifier.
enum class TranscriptFormat { txt, md, srt, vtt };

QString rawValue(TranscriptFormat format);
/// The format whose raw value is exactly `raw`, or nothing.
std::optional<TranscriptFormat> transcriptFormatFromRaw(QStringView raw);
/// Every format, in menu order.
QList<TranscriptFormat> allTranscriptFormats();
/// The label of the format in the export menu: "Plain Text (.txt)", …
QString menuLabel(TranscriptFormat format);

/// The document of `recording` in `format`. Markdown's date line is in the process's locale and time
/// zone.
QString render(const Recording& recording, TranscriptFormat format);

/// A subtitle timestamp, "HH:MM:SS" + separator + milliseconds; the hours take as many digits as they
/// need. Milliseconds are rounded half away from zero; negative or non-finite seconds read as 0.
QString subtitleTimestamp(double seconds, QChar separator);

/// The file name the save dialog proposes: the title with each of / : \ ? % * | " < > replaced by "-",
/// then "." and the format's extension.
QString proposedFileName(const QString& title, TranscriptFormat format);

class TranscriptExport {
public:
    TranscriptExport(FileChooser& chooser, Alerts& alerts);

    /// Asks where to save the rendered recording and writes it there as UTF-8, replacing the file whole.
    /// A cancelled dialog does nothing; a failed write shows an alert and leaves any old file as it was.
    void exportRecording(const Recording& recording, TranscriptFormat format);

private:
    FileChooser& m_chooser;
    Alerts& m_alerts;
};

} // namespace talvo
