#pragma once

#include <string>

namespace qm::app {

enum class FrameAnswer { Ok, Cancel, Yes, No };
enum class FrameButtons { Ok, YesNo, YesNoCancel };
enum class FrameIcon { None, Information, Warning, Error, Question };

// Every box the frame shows goes through here, so it reaches the one message-box service.
FrameAnswer frameMessage(const std::string &text, FrameButtons buttons, FrameIcon icon);

} // namespace qm::app
