#pragma once

#include "platform/KeyboardTap.h"

namespace talvo {

/// A keyboard that tests type on: `send` delivers one event to the installed handler.
class FakeKeyboardTap : public KeyboardTap {
public:
    bool refuse = false;
    int installCalls = 0;
    int enableCalls = 0;
    unsigned grabs = 0;
    int grabChanges = 0;
    int suggested = 0; // the trigger's key code last suggested
    int suggestedAtInstall = 0;

    bool install(Handler handler) override {
        ++installCalls;
        suggestedAtInstall = suggested;
        if (refuse)
            return false;
        m_handler = std::move(handler);
        return true;
    }
    bool isInstalled() const override { return bool(m_handler); }
    void enable() override { ++enableCalls; }
    void setGrabs(unsigned g) override {
        grabs = g;
        ++grabChanges;
    }

    void suggestTrigger(int keyCode) override { suggested = keyCode; }

    bool send(KeyEventType type, int code, quint64 flags = 0, KeyTime time = {}) {
        return m_handler(type, KeyEvent{code, flags, time});
    }

private:
    Handler m_handler;
};

} // namespace talvo
