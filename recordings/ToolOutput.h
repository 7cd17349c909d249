#pragma once

// What one run of the YouTube downloader's output is read for, as it arrives: the progress, the result
// lines ("TITLE" and "FILE", the last of each) and the tail of standard error. The output itself is not
// kept: a tool may write hundreds of megabytes of progress. Used on one thread.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

/// The fraction of the last "[download] N%" line in `text`; none when there is none.
std::optional<double> lastDownloadProgress(const QString& text);

class ToolOutput {
public:
    explicit ToolOutput(std::function<void(double)> progress) : m_progress(std::move(progress)) {}

    /// A chunk of standard output: its whole lines are read, the progress told; an unfinished line waits.
    void addOutput(const QByteArray& chunk);
    /// The output has ended: an unfinished last line counts as a line.
    void finish();
    /// A chunk of standard error; only its tail is kept.
    void addErrors(const QByteArray& chunk);

    /// The result lines, the last of each kind.
    QString text() const { return m_title + QLatin1Char('\n') + m_file + QLatin1Char('\n'); }
    QString errors() const { return QString::fromUtf8(m_errors.right(errorTailBytes)); }

private:
    void keepUnfinished(QByteArrayView piece);
    void readLines(const QString& lines);

    // Enough for the last error lines; a tool that writes megabytes of warnings must not grow memory.
    static constexpr qsizetype errorTailBytes = 64 * 1024;
    // Far longer than any title or path (in bytes): a longer line is progress noise or garbage.
    static constexpr qsizetype longestLine = 1 << 16;

    std::function<void(double)> m_progress;
    QByteArray m_unfinished; ///< the bytes of a line whose line feed has not come yet
    bool m_skipping = false;
    QString m_title;
    QString m_file;
    QByteArray m_errors;
};

} // namespace talvo
