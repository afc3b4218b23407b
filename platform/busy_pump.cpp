/*
 * Each wait holds a Scope while it pumps, so the program counts as busy until it returns.
 */
#include "busy_pump.h"

#include "platform/message_pump.h"

namespace qm::platform {

void BusyPump::PumpMessages()
{
    Scope busy(*this);
    platform::PumpMessages();
}

void BusyPump::WaitTicks(int milliseconds)
{
    Scope busy(*this);
    platform::WaitTicks(milliseconds);
}

} // namespace qm::platform
