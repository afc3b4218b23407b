#include "busy_pump.h"

#include "platform/message_pump.h"

namespace qm::platform {

class BusyPump::Scope
{
public:
    explicit Scope(BusyPump &pump)
        : m_pump(pump)
    {
        ++m_pump.m_depth;
    }
    ~Scope()
    {
        if (--m_pump.m_depth == 0 && m_pump.m_idleAgain)
            m_pump.m_idleAgain();
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    BusyPump &m_pump;
};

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
