#pragma once

// What the model manager needs of the Whisper engine. The engine does both on its own worker; the
// manager calls them from the main thread.

#include <QCoroTask>

namespace talvo {

class ModelEngine {
public:
    virtual ~ModelEngine() = default;

    /// Drops the loaded model so that the next transcription loads the current one.
    virtual void unload() = 0;
    /// Loads the current model now, so that the first transcription does not wait for it. May fail.
    virtual QCoro::Task<> ensureLoaded() = 0;
};

} // namespace talvo
