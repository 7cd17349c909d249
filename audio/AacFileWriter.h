#pragma once

// Writes 32-bit float audio to an AAC file (M4A for ".m4a"). The file is fragmented MP4 and each
// fragment is flushed to disk as it completes, so a process that dies while recording leaves a file that
// plays up to about the last second.
//
// The encoder starts every file with a lead-in of silence (its priming frames). A complete MP4 would say so
// in an edit list, but demuxers ignore edit lists in fragmented files; the file records the lead-in under
// `leadInTag` instead, and AudioFileReader drops it.
//
// Not thread-safe: the owner serialises write() and finish() (MicCapture with its file lock, the system
// audio capture by writing from its one capture thread).

#include "audio/AudioBlock.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace talvo {

/// The encoder settings of a recording file, from the source's channel count and sample rate.
struct AacFileSettings {
    double sampleRate = 0; ///< the source's rate, unchanged
    int channelCount = 0;  ///< the source's channel count, at most 2
    int bitRate = 0;       ///< 64000 for one channel (or none), 128000 for two or more

    bool operator==(const AacFileSettings&) const = default;
};
AacFileSettings aacFileSettings(int channelCount, double sampleRate);

/// Whether the AAC encoder takes this sample rate as it is.
bool aacSupportsSampleRate(double sampleRate);

/// The file could not be created or its encoder could not be opened.
class AudioFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AacFileWriter {
public:
    /// Creates the file with `aacFileSettings(channelCount, sampleRate)`. Throws AudioFileError when the
    /// file cannot be created or the rate is one AAC does not take; nothing is left on disk then.
    AacFileWriter(const QString& path, double sampleRate, int channelCount);
    /// The same with the encoder's bit rate chosen by the caller.
    AacFileWriter(const QString& path, AacFileSettings settings);
    /// Finishes the file.
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter&) = delete;
    AacFileWriter& operator=(const AacFileWriter&) = delete;

    AacFileSettings settings() const { return m_settings; }
    QString path() const { return m_path; }

    /// Appends a block with exactly the file's channel count and rate. False when the block does not fit
    /// or the encoder or the disk fails; the file written so far stays valid.
    bool write(const AudioBlock& block);

    /// Encodes what is still buffered and completes the file. Idempotent; false when completing failed.
    bool finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
    AacFileSettings m_settings;
    QString m_path;
};

} // namespace talvo
