#pragma once

#include "model/SpeechEngineChoice.h"
