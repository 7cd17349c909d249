#pragma once

#include "platform/ActiveApplicationWatcher.h"

namespace talvo {

/// The application in front is whatever the test says; `activate` reports an activation.
class FakeActiveApplicationWatcher : public ActiveApplicationWatcher {
public:
    std::optional<RunningApplication> front;

    bool start(Handler handler) override {
        m_handler = std::move(handler);
        return true;
    }
    std::optional<RunningApplication> frontmost() override { return front; }

    void activate(const RunningApplication& app) {
        front = app;
        if (m_handler)
            m_handler(app);
    }

private:
    Handler m_handler;
};

} // namespace talvo
