#pragma once

// The user's choice of speech engine, as the "engine" setting stores it.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace talvo {

/// The speech recogniser to prefer. Stored by its raw value.
enum class SpeechEngineChoice { automatic, whisper, apple, classic };
QString rawValue(SpeechEngineChoice choice);
std::optional<SpeechEngineChoice> speechEngineChoiceFromRaw(QStringView raw);
QList<SpeechEngineChoice> allSpeechEngineChoices();

} // namespace talvo
