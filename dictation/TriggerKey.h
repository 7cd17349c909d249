#pragma once

// Which key starts dictation; stored by its raw value under "trigger".

namespace talvo {

enum class TriggerKey { fn, rightOption, rightCommand };

} // namespace talvo
