#pragma once

#include "intelligence/LanguageModel.h"

namespace talvo {

/// A model whose availability the test sets; it counts the exchanges it is asked for and replies with
/// nothing.
class StubLanguageModel : public LanguageModel {
public:
    Availability state = Availability::available;
    int exchanges = 0;
    Availability availability() override { return state; }
    QCoro::Task<QString> respond(QString, QString) override {
        ++exchanges;
        co_return QString();
    }
};

} // namespace talvo
