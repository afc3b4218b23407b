#pragma once

#include "adapter/connect_road.h"
#include "adapter/target_link.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm::test {

// The connect road's session where no debug session stands behind it: plain SFR and code
// reads over the link, a run-state byte of its own, failures recorded. A test replaces a
// behaviour through the optional function members and reads what the road did.
class PlainRoadSession : public adapter::ConnectRoadSession
{
public:
    using AdapterStatus = adapter::AdapterStatus;

    explicit PlainRoadSession(adapter::TargetLink *link = nullptr) : link(link) { }

    void clearBreakpoints() override { ++breakpointClears; }
    AdapterStatus writeSfr(uint8_t sfr, uint8_t value, uint16_t page) override
    {
        if (onWriteSfr)
            return onWriteSfr(sfr, value, page);
        return link ? link->protocol.WriteSfr(sfr, value) : adapter::status::NotConnected;
    }
    AdapterStatus readSfr(uint8_t sfr, uint8_t *value, uint16_t page) override
    {
        if (onReadSfr)
            return onReadSfr(sfr, value, page);
        return link ? link->protocol.ReadSfr(sfr, value) : adapter::status::NotConnected;
    }
    void clearXdataCache() override { }
    AdapterStatus readLockByte(uint32_t address, uint8_t *dest) override
    {
        if (onReadLockByte)
            return onReadLockByte(address, dest);
        if (!link)
            return adapter::status::NotConnected;
        uint8_t codeStatus = 0;
        return link->protocol.ReadCode(1, dest, address, &codeStatus);
    }
    AdapterStatus forceSfrCEBits() override
    {
        ++ceBitForces;
        return adapter::status::Ok;
    }
    void targetFailure(const std::string &text) override { failures.push_back(text); }
    void setRunState(uint8_t s) override
    {
        if (onSetRunState)
            onSetRunState(s);
        state = s;
        states.push_back(s);
    }
    uint8_t runState() const override { return state; }

    adapter::TargetLink *link;
    uint8_t state = adapter::runstate::Unknown;
    std::vector<uint8_t> states;
    std::vector<std::string> failures;
    int breakpointClears = 0;
    int ceBitForces = 0;
    std::function<AdapterStatus(uint8_t, uint8_t, uint16_t)> onWriteSfr;
    std::function<AdapterStatus(uint8_t, uint8_t *, uint16_t)> onReadSfr;
    std::function<AdapterStatus(uint32_t, uint8_t *)> onReadLockByte;
    std::function<void(uint8_t)> onSetRunState;
};

} // namespace qm::test
