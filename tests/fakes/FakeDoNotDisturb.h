#pragma once

#include "platform/DoNotDisturb.h"

namespace talvo {

/// Do-not-disturb that the test turns on and off.
class FakeDoNotDisturb : public DoNotDisturb {
public:
    bool on = false;

    bool isOn() const override { return on; }
    void set(bool value) {
        on = value;
        changed(value);
    }
};

} // namespace talvo
