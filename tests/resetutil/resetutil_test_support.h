#pragma once

// The simulator comes before any Qt header: it names a member "emit".
#include "sim/pty_server.h"

#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace qm::resetutil::test {

// Another program can take the port: nobody holds it.
inline bool portIsFree(const std::string &path)
{
    platform::SerialPort other;
    return other.open(path).ok();
}

// One modem-line request as the observer saw it, with the bytes the adapter had answered then.
struct LineEvent
{
    platform::ModemLine line;
    bool high;
    size_t answeredBefore;
};

// The simulated serial adapter on a pty as COM1. A pty carries no DTR, so the requests on it
// are handed to the simulator (a rising edge resets it into its bootloader) and recorded.
class SimulatedAdapter : public platform::ModemLineObserver
{
public:
    explicit SimulatedAdapter(uint8_t family = 20) : server(family)
    {
        EXPECT_TRUE(server.start().ok());
        const std::string pty = server.slavePath();
        m_mapping = platform::setComPortMapping(
            [pty](int port) { return port == 1 ? pty : std::string(); });
        m_observer = platform::installModemLineObserver(this);
    }
    ~SimulatedAdapter() override
    {
        platform::installModemLineObserver(m_observer);
        platform::setComPortMapping(m_mapping);
    }
    SimulatedAdapter(const SimulatedAdapter &) = delete;
    SimulatedAdapter &operator=(const SimulatedAdapter &) = delete;

    void lineRequested(const std::string &path, platform::ModemLine line, bool high) override
    {
        if (path != server.slavePath())
            return;
        events.push_back({line, high, server.bytesSent()});
        if (line == platform::ModemLine::Dtr)
            server.setDtr(high);
    }

    const std::string &path() const { return server.slavePath(); }

    sim::PtyServer server;
    std::vector<LineEvent> events;

private:
    platform::ComPortMapping m_mapping;
    platform::ModemLineObserver *m_observer = nullptr;
};

} // namespace qm::resetutil::test
