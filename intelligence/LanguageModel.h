#pragma once

// The port to the on-device language model. OnDeviceAI holds the rules (availability messages, prompts,
// post-processing); an implementation of this interface only says whether a model can be used and
// runs one exchange with it.

#include "model/SharedInstance.h"
#include "model/UserError.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace talvo {

class LanguageModel {
public:
    /// Whether the model can be used, and if not, why.
    enum class Availability {
        available,
        systemUnsupported, ///< this system offers no model at all
        deviceNotEligible, ///< the hardware cannot run one
        notEnabled,        ///< the user has not turned the model on
        modelNotReady,     ///< the model is still being fetched or loaded
        otherReason,
    };

    virtual ~LanguageModel() = default;

    /// Answered at once, without waiting on the model.
    virtual Availability availability() = 0;

    /// The availability once the model has been asked, for work that can wait a moment: a model whose
    /// first answer is still on its way (just after start, or after the address changed) is waited for,
    /// for at most as long as that answer may take. Main thread only.
    virtual QCoro::Task<Availability> settledAvailability() { co_return availability(); }

    /// One stand-alone exchange: a new session with `instructions`, the model's default generation
    /// options, and `prompt`. Returns the reply as the model wrote it. Throws LanguageModelError (or
    /// whatever the model raised) on failure. Main thread only.
    virtual QCoro::Task<QString> respond(QString instructions, QString prompt) = 0;

    /// The model app/ made at start-up.
    static LanguageModel& shared() { return SharedInstance<LanguageModel>::get(); }
};

/// A failed exchange with the model.
class LanguageModelError : public UserError {
public:
    explicit LanguageModelError(QString message) : m_message(std::move(message)) {}
    QString message() const override { return m_message; }

private:
    QString m_message;
};

} // namespace talvo
