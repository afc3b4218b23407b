#pragma once

namespace qm::commands {

// What an update rule answers for one command at one moment.
struct CommandState
{
    bool enabled = false;
    bool checked = false;

    friend bool operator==(const CommandState &, const CommandState &) = default;
};

} // namespace qm::commands
