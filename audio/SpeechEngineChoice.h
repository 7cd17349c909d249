#pragma once

// The user's choice of speech engine, as the "engine" setting stores it. One definition, shared with
// the settings.

#include "model/SpeechEngineChoice.h"
