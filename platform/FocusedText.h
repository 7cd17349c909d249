#pragma once

// The port that reads the text field the user is typing in, through the desktop's accessibility
// services.

#include <QString>

#include <optional>

namespace talvo {

struct FocusedText {
    /// The field's whole value.
    QString value;
    /// Where the caret (or the start of the selection) is, in UTF-16 units of `value`.
    qsizetype caret = 0;
};

class FocusedTextReader {
public:
    virtual ~FocusedTextReader() = default;
    /// The focused text field of the process `pid` (any process when 0); none when there is no
    /// focused element, it holds no text, or the accessibility services cannot be reached.
    virtual std::optional<FocusedText> focusedText(qint64 pid) = 0;
};

} // namespace talvo
