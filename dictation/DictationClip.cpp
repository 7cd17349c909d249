#include "dictation/DictationClip.h"

#include "audio/AacFileWriter.h"
#include "audio/MicCapture.h"
#include "audio/RecordingFile.h"
#include "model/Records.h"

#include <QDir>
#include <QFile>

namespace talvo {

DictationClip::DictationClip(const QUuid& id, const QString& folder)
    : m_id(id), m_fileName(uuidText(id) + QStringLiteral(".m4a")), m_path(QDir(folder).filePath(m_fileName)) {
}

DictationClip::~DictationClip() {
    close();
}

void DictationClip::write(const AudioBlock& block) {
    std::lock_guard lock(m_lock);
    if (m_closed)
        return;
    if (!m_file) {
        AacFileSettings settings{block.sampleRate, std::min(block.channelCount(), 2), bitRate};
        try {
            m_file = std::make_unique<RecordingFile>(m_path, settings);
            m_sourceChannels = block.channelCount();
        } catch (const AudioFileError&) {
            return; // the next block tries again
        }
    }
    const AacFileSettings settings = m_file->settings();
    if (block.sampleRate != settings.sampleRate || block.channelCount() != m_sourceChannels)
        return;
    // More than two input channels: the first two, so the clip is not left silent.
    const bool written = block.channelCount() == settings.channelCount
                             ? m_file->write(block)
                             : m_file->write(MicCapture::fitChannels(block, settings.channelCount));
    if (written)
        m_hasAudio = true;
}

std::unique_ptr<RecordingFile> DictationClip::takeFile() {
    std::lock_guard lock(m_lock);
    m_closed = true;
    return std::move(m_file);
}

void DictationClip::close() {
    if (const std::unique_ptr<RecordingFile> file = takeFile())
        file->finish();
    if (m_finishing.valid())
        m_finishing.wait();
}

void DictationClip::finishInBackground() {
    if (std::unique_ptr<RecordingFile> file = takeFile())
        m_finishing = std::async(std::launch::async, [file = std::move(file)] { file->finish(); });
}

void DictationClip::discard() {
    close();
    QFile::remove(m_path);
}

bool DictationClip::hasAudio() const {
    std::lock_guard lock(m_lock);
    return m_hasAudio;
}

} // namespace talvo
