#pragma once

// The user's choice of speech engine, as the "engine" setting stores it (by raw value, see Prefs.h).

namespace talvo {

enum class SpeechEngineChoice { automatic, whisper, apple, classic };

} // namespace talvo
