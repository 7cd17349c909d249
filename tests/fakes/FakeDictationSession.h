#pragma once

// Stands in for the capture, recognition and delivery work of a dictation session, recording what the
// controller asked of it, and for the heads-up panel.

#include "dictation/DictationController.h"

#include <QStringList>

namespace talvo {

class FakeDictationSession : public SessionWork {
public:
    SessionControl* control = nullptr;
    QStringList log;
    QList<QUuid> endedSessions;
    QList<double> endDurations;

    void attach(SessionControl* c) override { control = c; }
    void begin(bool handsFree) override { log << (handsFree ? "begin(hands-free)" : "begin"); }
    void end(const QUuid& session, double duration) override {
        log << "end";
        endedSessions << session;
        endDurations << duration;
    }
    void abort() override { log << "abort"; }
    void discardClip() override { log << "discardClip"; }
    QCoro::Task<> deliver(Delivery delivery) override {
        log << (delivery.answer ? "deliver(answer):" : "deliver:") + delivery.text;
        co_return;
    }
};

class FakeHeadsUpDisplay : public HeadsUpDisplay {
public:
    bool visible = false;
    void show() override { visible = true; }
    void hide() override { visible = false; }
};

} // namespace talvo
