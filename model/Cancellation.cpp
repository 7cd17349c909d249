/*
 * Swaps the flag atomically, so among racing callers only the first emits.
 */
#include "model/Cancellation.h"

namespace talvo {

void Cancellation::cancel() {
    if (!m_cancelled.exchange(true))
        emit cancelled();
}

} // namespace talvo
