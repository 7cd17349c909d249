/*
 * Writes captured blocks into a file that the first block opens, and ends that file exactly once,
 * either at once or on another thread. Every way of ending goes through takeFile(), which moves
 * the file out under the lock, so whoever gets it completes it alone. The result comes back
 * through m_hasAudio.
 */
#include "dictation/DictationClip.h"

#include "audio/AacFileWriter.h"
#include "audio/MicCapture.h"
#include "audio/RecordingFile.h"
#include "model/Records.h"

#include <QDir>
#include <QFile>

namespace talvo {

DictationClip::DictationClip(const QUuid& id, const QString& folder, OpenFile open)
    : m_id(id), m_fileName(uuidText(id) + QStringLiteral(".m4a")), m_path(QDir(folder).filePath(m_fileName)),
      m_open(open ? std::move(open) : [](const QString& path, AacFileSettings settings) {
          return std::make_unique<RecordingFile>(path, settings);
      }) {}

DictationClip::~DictationClip() {
    close();
}

void DictationClip::write(const AudioBlock& block) {
    std::lock_guard lock(m_lock);
    if (m_closed)
        return;
    if (!m_file) {
        // The first block fixes the format: six input channels give a two-channel file, while
        // m_sourceChannels keeps 6 for comparing later blocks.
        AacFileSettings settings{block.sampleRate, std::min(block.channelCount(), 2), bitRate};
        try {
            m_file = m_open(m_path, settings);
            m_sourceChannels = block.channelCount();
        } catch (const AudioFileError&) {
            return; // the next block tries again
        }
    }
    const AacFileSettings settings = m_file->settings();
    if (block.sampleRate != settings.sampleRate || block.channelCount() != m_sourceChannels)
        return;
    // More than two input channels: the first two, so the clip is not left silent. Whether the block
    // reaches the file is the encoder thread's to say.
    if (block.channelCount() == settings.channelCount)
        m_file->write(block);
    else
        m_file->write(MicCapture::fitChannels(block, settings.channelCount));
}

std::unique_ptr<RecordingFile> DictationClip::takeFile() {
    std::lock_guard lock(m_lock);
    // Set under the lock that write() takes, so a later block returns early instead of opening a
    // new file over the finished one.
    m_closed = true;
    return std::move(m_file);
}

// finish() runs without the lock, so a block arriving meanwhile is turned away at once.
void DictationClip::complete(RecordingFile& file) {
    const bool completed = file.finish();
    const bool written = completed && file.writtenBlocks() > 0;
    std::lock_guard lock(m_lock);
    m_hasAudio = written;
}

// May be called repeatedly: a second call finds no file and just waits for a background
// completion, if one was started.
void DictationClip::close() {
    if (const std::unique_ptr<RecordingFile> file = takeFile())
        complete(*file);
    if (m_finishing.valid())
        m_finishing.wait();
}

void DictationClip::finishInBackground() {
    // close() and the destructor wait for this, so the clip outlives it.
    if (std::shared_ptr<RecordingFile> file = takeFile())
        m_finishing = std::async(std::launch::async, [this, file] { complete(*file); });
}

void DictationClip::discard() {
    close();
    // Removed only after close() has waited for any completion still using the file.
    QFile::remove(m_path);
}

bool DictationClip::hasAudio() const {
    std::lock_guard lock(m_lock);
    if (m_file)
        return m_file->writtenBlocks() > 0;
    // While a taken file is still being completed this is false; complete() sets the final answer.
    return m_hasAudio;
}

} // namespace talvo
