#include "dictation/BufferRouter.h"

namespace talvo {

void BufferRouter::push(const AudioBlock& block) {
    std::shared_ptr<LiveTranscriber> sink;
    {
        std::lock_guard lock(m_lock);
        if (!m_sink) {
            // Past the cap the recogniser misses the block; the clip still gets it.
            if (m_pending.size() < maxPending)
                m_pending.push_back(block);
            return;
        }
        sink = m_sink;
    }
    sink->append(block);
}

void BufferRouter::connect(std::shared_ptr<LiveTranscriber> sink) {
    std::lock_guard lock(m_lock);
    std::vector<AudioBlock> pending;
    pending.swap(m_pending);
    for (const AudioBlock& block : pending)
        sink->append(block);
    m_sink = std::move(sink);
}

std::shared_ptr<LiveTranscriber> BufferRouter::sink() const {
    std::lock_guard lock(m_lock);
    return m_sink;
}

void BufferRouter::clear() {
    std::shared_ptr<LiveTranscriber> sink;
    std::vector<AudioBlock> pending;
    {
        std::lock_guard lock(m_lock);
        sink.swap(m_sink);
        pending.swap(m_pending);
    }
    // The recogniser and the copies are released outside the lock.
}

std::size_t BufferRouter::pendingCount() const {
    std::lock_guard lock(m_lock);
    return m_pending.size();
}

} // namespace talvo
