#pragma once

// The one door to the on-device language model: why it cannot be used, one instructions-plus-prompt
// exchange, the polish of a dictation and the answer to an Ask question. Nothing here keeps state;
// every call stands alone. The model itself is reached through the LanguageModel port, the shared one
// unless a caller passes its own. Main thread only.

#include "intelligence/ExtractiveAnswer.h"
#include "intelligence/LanguageModel.h"
#include "model/AppCategory.h"
#include "model/UserError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace talvo::OnDeviceAI {

/// The model cannot be used; the message says why.
class AIError : public UserError {
public:
    enum class Case { unavailable };

    static AIError unavailable(QString message) { return AIError(std::move(message)); }
    Case kind() const { return Case::unavailable; }
    QString message() const override { return m_message; }

private:
    explicit AIError(QString message) : m_message(std::move(message)) {}
    QString m_message;
};

/// Nothing when the model is available; otherwise the message for the user. Answers at once.
std::optional<QString> availabilityReason(LanguageModel& model);

/// One exchange with a fresh session; the reply trimmed of white space and line breaks. Throws AIError
/// when the model is not available, and passes on the model's own errors.
QCoro::Task<QString> respond(QString instructions, QString prompt, LanguageModel& model);

/// The text cleaned up by the model in the style of `category`, or the text unchanged when the model is
/// unavailable, the text has fewer than 4 words, the model fails, or its reply is empty or not between
/// 0.5 and 1.6 times as long. Never fails. A probe of the model under way (the first one after start) is
/// waited for, within its time limit.
QCoro::Task<QString> polish(QString text, AppCategory category, LanguageModel& model);

/// An answer from the numbered sources, citing them as [n]. Without the model: extractiveAnswer, and no
/// failure. With it: the model's reply, and its errors are passed on. Waits for a probe under way, as polish.
QCoro::Task<QString> answer(QString question, QList<AnswerSource> sources, LanguageModel& model);

} // namespace talvo::OnDeviceAI
