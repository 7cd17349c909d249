#pragma once

#include "fakes/Gate.h"
#include "intelligence/LanguageModel.h"

#include <optional>

namespace talvo {

/// A model whose availability the test sets; it counts the exchanges it is asked for and replies with
/// `reply` (nothing unless set), or throws `failure` when that is set. With `gate` closed, an exchange
/// waits at it until the test opens it.
class StubLanguageModel : public LanguageModel {
public:
    Availability state = Availability::available;
    int exchanges = 0;
    QString reply;
    std::optional<QString> failure;
    QString lastPrompt;
    Gate gate;
    Availability availability() override { return state; }
    QCoro::Task<QString> respond(QString, QString prompt) override {
        ++exchanges;
        lastPrompt = prompt;
        co_await gate;
        if (failure)
            throw LanguageModelError(*failure);
        // A copy: QCoro moves from what co_return names, which would empty the member.
        co_return QString(reply);
    }
};

} // namespace talvo
