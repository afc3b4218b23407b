#pragma once

#include "platform/message_box.h"

namespace qm::app {

// The shared message boxes by string-table id.
platform::Answer ShowMessageId(int stringId, platform::Icon icon = platform::Icon::None,
                               platform::Buttons buttons = platform::Buttons::Ok);
platform::Answer ShowWarningId(int stringId);

} // namespace qm::app
