/*
 * Moves audio blocks from the caller to an encoder on a separate thread through a bounded queue.
 * write() copies a block in and wakes run(), which encodes with the lock released and passes the
 * emptied block back for reuse. finish() closes the queue, waits for run() to drain it and
 * complete the file, then reports the outcome.
 */
#include "audio/RecordingFile.h"

namespace talvo {

namespace {

class AacEncoder : public RecordingFile::Encoder {
public:
    AacEncoder(const QString& path, AacFileSettings settings) : m_writer(path, settings) {}
    bool write(const AudioBlock& block) override { return m_writer.write(block); }
    bool finish() override { return m_writer.finish(); }

private:
    AacFileWriter m_writer;
};

} // namespace

RecordingFile::RecordingFile(const QString& path, double sampleRate, int channelCount)
    : RecordingFile(path, aacFileSettings(channelCount, sampleRate)) {}

// The encoder is built before the constructor it delegates to starts the thread, so a file that
// cannot be created throws with no thread running.
RecordingFile::RecordingFile(const QString& path, AacFileSettings settings)
    : RecordingFile(std::make_unique<AacEncoder>(path, settings), settings) {}

RecordingFile::RecordingFile(std::unique_ptr<Encoder> encoder, AacFileSettings settings)
    : m_settings(settings), m_writer(std::move(encoder)) {
    // Started in the body, once the other members that run() uses are initialised.
    m_thread = std::thread([this] { run(); });
}

RecordingFile::~RecordingFile() {
    finish();
}

bool RecordingFile::write(const AudioBlock& block) {
    if (block.channelCount() != m_settings.channelCount || block.sampleRate != m_settings.sampleRate)
        return false;
    std::unique_lock lock(m_lock);
    // A full queue drops the new block instead of waiting: with 64 queued, the 65th is refused.
    if (m_closing || m_queue.size() >= maxQueued)
        return false;
    AudioBlock copy;
    // A spare block brings its channel buffers along, and assign() below reuses their capacity.
    if (!m_spare.empty()) {
        copy = std::move(m_spare.back());
        m_spare.pop_back();
    }
    copy.sampleRate = block.sampleRate;
    copy.channels.resize(block.channels.size());
    for (std::size_t c = 0; c < block.channels.size(); ++c)
        copy.channels[c].assign(block.channels[c].begin(), block.channels[c].end());
    m_queue.push_back(std::move(copy));
    lock.unlock();
    m_wake.notify_one();
    return true;
}

bool RecordingFile::finish() {
    {
        // This lock is released before the join, because run() needs it to drain the queue and
        // end.
        std::lock_guard lock(m_lock);
        if (m_finished)
            return m_ok;
        m_closing = true;
    }
    m_wake.notify_one();
    std::lock_guard join(m_joinLock);
    // A second concurrent caller gets here after the first has joined, finds nothing to join and
    // reads the same result.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_lock);
    m_finished = true;
    return m_ok;
}

std::size_t RecordingFile::writtenBlocks() const {
    std::lock_guard lock(m_lock);
    return m_written;
}

void RecordingFile::run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        // The queue is emptied before m_closing is looked at, so blocks accepted before finish()
        // still reach the encoder.
        while (!m_queue.empty()) {
            AudioBlock block = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            const bool written = m_writer->write(block); // a block that cannot be written is left out
            lock.lock();
            if (written)
                ++m_written;
            if (m_spare.size() < maxQueued)
                m_spare.push_back(std::move(block));
        }
        if (m_closing)
            break;
    }
    lock.unlock();
    const bool ok = m_writer->finish();
    lock.lock();
    m_ok = ok;
}

} // namespace talvo
