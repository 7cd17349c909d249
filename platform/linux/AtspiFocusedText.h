#pragma once

// Reads the focused text field through the accessibility bus (libatspi).

#include "platform/FocusedText.h"

namespace talvo {

class AtspiFocusedText : public FocusedTextReader {
public:
    AtspiFocusedText();
    std::optional<FocusedText> focusedText(qint64 pid) override;

private:
    bool m_ready = false;
};

} // namespace talvo
