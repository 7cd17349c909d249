#pragma once

// Alerts as Qt Widgets message boxes, application-modal.

#include "platform/Alerts.h"

namespace talvo {

class WidgetAlerts : public Alerts {
public:
    int run(const Alert& alert) override;
};

} // namespace talvo
