#pragma once

// The one rule for whether Whisper serves dictations and files, which the dictation languages and the
// speech engines both follow.

#include "model/SpeechEngineChoice.h"

namespace talvo {

/// Whether Whisper serves dictations and files under `engine`: the choice is automatic or whisper, and a
/// Whisper model is installed (`whisperModelInstalled()`, asked only when the choice allows Whisper).
template <class ModelQuery>
bool choiceUsesWhisper(SpeechEngineChoice engine, const ModelQuery& whisperModelInstalled) {
    return (engine == SpeechEngineChoice::automatic || engine == SpeechEngineChoice::whisper) &&
           whisperModelInstalled();
}

} // namespace talvo
