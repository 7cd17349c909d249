#pragma once

// What the dictation controller needs of the heads-up display: the panel comes up and goes away.

namespace talvo {

class HeadsUpDisplay {
public:
    virtual ~HeadsUpDisplay() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
};

} // namespace talvo
