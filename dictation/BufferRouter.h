#pragma once

// Hands the microphone blocks of a dictation to its recogniser. Until the recogniser has started, the
// blocks are kept (copies, at most maxPending, oldest first); connecting replays them in capture order
// before any later block, then blocks pass straight through.
//
// Threads: push() runs on the capture thread; connect(), sink() and clear() on the main thread. The
// lock is held only to read or change the fields and, in connect(), to replay the kept blocks, so a
// block pushed meanwhile waits and cannot overtake them. push() never calls the recogniser while
// holding the lock. Invariant: nothing is kept while a recogniser is connected.

#include "audio/AudioBlock.h"
#include "speech/LiveTranscriber.h"

#include <memory>
#include <mutex>
#include <vector>

namespace talvo {

class BufferRouter {
public:
    static constexpr std::size_t maxPending = 800;

    /// One captured block: to the recogniser when one is connected, else kept while there is room.
    void push(const AudioBlock& block);
    /// Replays the kept blocks to `sink`, oldest first, and makes it the receiver of every later block.
    void connect(std::shared_ptr<LiveTranscriber> sink);
    /// The connected recogniser, none before connect() and after clear().
    std::shared_ptr<LiveTranscriber> sink() const;
    /// Forgets the recogniser and the kept blocks.
    void clear();
    std::size_t pendingCount() const;

private:
    mutable std::mutex m_lock;
    std::shared_ptr<LiveTranscriber> m_sink;
    std::vector<AudioBlock> m_pending;
};

} // namespace talvo
