#pragma once

// An encoder for a recording file that fails on cue: it takes the first `accepted` blocks, refuses
// every later one, and completes the file only when `completes` says so. Like a real encoder it
// creates its (empty) file at once, so a test can see whether the file is kept or removed.

#include "audio/RecordingFile.h"

#include <QFile>

#include <memory>

namespace talvo {

class ScriptedEncoder : public RecordingFile::Encoder {
public:
    ScriptedEncoder(const QString& path, int accepted, bool completes)
        : m_accepted(accepted), m_completes(completes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    bool write(const AudioBlock&) override { return m_accepted-- > 0; }
    bool finish() override { return m_completes; }

    /// Makes clip files over this encoder.
    static auto opener(int accepted, bool completes) {
        return [accepted, completes](const QString& path, AacFileSettings settings) {
            return std::make_unique<RecordingFile>(std::make_unique<ScriptedEncoder>(path, accepted, completes),
                                                   settings);
        };
    }

private:
    int m_accepted;
    bool m_completes;
};

} // namespace talvo
