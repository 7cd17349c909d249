// Reads the field focused in process `pid` (the first argument) through the accessibility bus, as a
// dictation does before it pastes, and prints "value|caret", or "none" when nothing could be read.

#include "platform/linux/AtspiFocusedText.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    talvo::AtspiFocusedText reader;
    const std::optional<talvo::FocusedText> field = reader.focusedText(std::atoll(argv[1]));
    if (field)
        std::printf("%s|%lld\n", field->value.toUtf8().constData(), static_cast<long long>(field->caret));
    else
        std::printf("none\n");
    return 0;
}
