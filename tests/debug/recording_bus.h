/*
 * Answers debug-bus requests from memory, so a test can check the sequence of accesses its code
 * makes and what it does when a chosen one fails. SFR reads and writes are numbered first, then go
 * to the model attached for that page and address, or else to the byte in `sfrs`, and end as a
 * line in `log`. JTAG and halt calls draw their numbers from the same counter but touch no SFR.
 * Page, USB and XDATA calls answer at once, without a number or a log line.
 */
#pragma once

#include "debug/peripheral_bus.h"
#include "sim/target_model.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qm::debug::test {

// A peripheral bus with plain paged SFRs, where peripheral models take over the SFRs they are
// attached to. Every call is logged ("r 01:DA=08", "w 01:DA=08", "c2r A7=00", "jr C3", ...);
// the call numbered `failAt` (from 0) answers NoResponse and does nothing.
class RecordingBus final : public PeripheralBus
{
public:
    int familyCode = 5;
    bool c2 = false;
    // The count runs on from construction, over SFR, JTAG and halt calls together, so a test that
    // sets this late must add the calls already made. -1 matches no call.
    int failAt = -1;
    std::vector<std::string> log;
    std::map<std::pair<std::uint16_t, std::uint8_t>, std::uint8_t> sfrs; // page, address
    std::uint32_t jtagValue = 0;  ///< what JTAG indirect reads give
    std::uint8_t runState = 1;    ///< the last run-control state set

    // Only a pointer is kept, so the hook must outlive its use by the bus. The page must match
    // exactly: a model attached on page 0 is not asked for accesses with page 256.
    void attach(std::uint8_t address, std::uint16_t page, sim::SfrHook &hook)
    {
        m_hooks[{page, address}] = &hook;
    }
    // Goes to the stored byte, past any model, without a number or a log line. The map creates a
    // missing entry as 0, so an SFR never set reads as 0.
    std::uint8_t &sfr(std::uint8_t address, std::uint16_t page) { return sfrs[{page, address}]; }
    /// The SFR as software sees it on `page`, the model's where one is attached.
    std::uint8_t peek(std::uint8_t address, std::uint16_t page)
    {
        // The lookup uses the full page, but the model receives only its low eight bits: 256
        // reaches it as 0.
        if (sim::SfrHook *hook = hookFor(address, page))
            return hook->readSfr(address, std::uint8_t(page));
        return sfr(address, page);
    }

    int family() const override { return familyCode; }
    bool isC2() const override { return c2; }
    AdapterStatus readSfr(std::uint8_t address, std::uint8_t &value, std::uint16_t page) override
    {
        // The number is taken first, so a refused read leaves `value` untouched and reaches no
        // model; the log shows 00 in its place.
        if (!call())
            return logged("r", address, page, 0, false);
        value = peek(address, page);
        return logged("r", address, page, value, true);
    }
    AdapterStatus writeSfr(std::uint8_t address, std::uint8_t value, std::uint16_t page) override
    {
        if (call()) {
            if (sim::SfrHook *hook = hookFor(address, page))
                hook->writeSfr(address, std::uint8_t(page), value);
            else
                sfr(address, page) = value;
            return logged("w", address, page, value, true);
        }
        return logged("w", address, page, value, false);
    }
    AdapterStatus getSfrPage(std::uint16_t &page) override { return noPage(page); }
    AdapterStatus setSfrPage(std::uint16_t) override { return adapter::status::Ok; }
    AdapterStatus readSfrC2(std::uint8_t address, std::uint8_t &value) override
    {
        // 256 is a page of its own in the maps and is logged without a prefix, as in "r A7=00".
        return readSfr(address, value, 256);
    }
    AdapterStatus writeSfrC2(std::uint8_t address, std::uint8_t value) override
    {
        return writeSfr(address, value, 256);
    }
    AdapterStatus getSfrPageC2(std::uint16_t &page) override { return noPage(page); }
    AdapterStatus setSfrPageC2(std::uint16_t) override { return adapter::status::Ok; }
    AdapterStatus readUsbRegisters(std::span<std::uint8_t>, std::uint8_t, std::uint8_t,
                                   std::uint8_t) override
    {
        return adapter::status::InvalidArgument;
    }
    AdapterStatus writeUsbRegisters(std::span<std::uint8_t>, std::uint8_t, std::uint8_t,
                                    std::uint8_t) override
    {
        return adapter::status::InvalidArgument;
    }
    AdapterStatus readJtagIndirect(std::uint8_t ir, std::uint8_t, std::uint32_t &value) override
    {
        // Successive reads give 0, 1, 2 and so on from the default, so a test can tell them apart;
        // the log names only `ir`.
        value = jtagValue++;
        return simple("jr", ir);
    }
    AdapterStatus writeJtagIndirect(std::uint8_t ir, std::uint8_t, std::uint32_t value) override
    {
        return simple("jw", ir, int(value));
    }
    AdapterStatus jtagRunControl(std::uint8_t state, std::uint8_t) override
    {
        const AdapterStatus r = simple("run", state);
        // A refused call leaves the last accepted state in place.
        if (r >= 0)
            runState = state;
        return r;
    }
    AdapterStatus jtagWriteDsrPort(std::uint32_t value) override
    {
        return simple("dsr", int(value));
    }
    AdapterStatus haltTarget(std::uint8_t argument) override { return simple("halt", argument); }
    AdapterStatus readXdata(std::uint32_t, std::uint32_t, std::uint8_t *) override
    {
        return adapter::status::InvalidArgument;
    }
    AdapterStatus writeXdata(std::uint32_t, std::uint32_t, const std::uint8_t *) override
    {
        return adapter::status::InvalidArgument;
    }

private:
    bool call() { return m_calls++ != failAt; }
    sim::SfrHook *hookFor(std::uint8_t address, std::uint16_t page)
    {
        const auto it = m_hooks.find({page, address});
        return it == m_hooks.end() ? nullptr : it->second;
    }
    AdapterStatus noPage(std::uint16_t &page)
    {
        page = 256;
        return adapter::status::Ok;
    }
    AdapterStatus logged(const char *kind, std::uint8_t address, std::uint16_t page,
                         std::uint8_t value, bool ok)
    {
        char text[48];
        if (page == 256)
            std::snprintf(text, sizeof text, "%s %02X=%02X", kind, unsigned(address),
                          unsigned(value));
        else
            std::snprintf(text, sizeof text, "%s %02X:%02X=%02X", kind, unsigned(page),
                          unsigned(address), unsigned(value));
        log.push_back(ok ? text : std::string(text) + " failed");
        return ok ? adapter::status::Ok : adapter::status::NoResponse;
    }
    // A negative `b` means there is no second operand: "halt" with 1 logs "halt 01", while "jw"
    // with 0xC3 and 0x1F logs "jw C3=1F".
    AdapterStatus simple(const char *kind, int a, int b = -1)
    {
        const bool ok = call();
        char text[48];
        if (b < 0)
            std::snprintf(text, sizeof text, "%s %02X", kind, unsigned(a));
        else
            std::snprintf(text, sizeof text, "%s %02X=%X", kind, unsigned(a), unsigned(b));
        log.push_back(ok ? text : std::string(text) + " failed");
        return ok ? adapter::status::Ok : adapter::status::NoResponse;
    }

    std::map<std::pair<std::uint16_t, std::uint8_t>, sim::SfrHook *> m_hooks;
    int m_calls = 0;
};

} // namespace qm::debug::test
