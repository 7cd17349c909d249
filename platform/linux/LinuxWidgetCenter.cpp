#include "platform/linux/LinuxWidgetCenter.h"

namespace talvo {

void LinuxWidgetCenter::reloadAllTimelines() {}

} // namespace talvo
