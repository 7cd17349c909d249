#pragma once

#include "platform/Alerts.h"

#include <vector>

namespace talvo {

/// Keeps every alert shown and answers with `answer` (the first button unless a test says otherwise).
class FakeAlerts : public Alerts {
public:
    int run(const Alert& alert) override {
        shown.push_back(alert);
        return answer;
    }
    int answer = 0;
    std::vector<Alert> shown;
};

} // namespace talvo
