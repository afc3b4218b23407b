/*
 * Moves words and register bytes between a host buffer and the DSP through a handful of SFRs: an
 * access writes the address, exchanges the data and polls a status SFR until it reads 0. The block
 * transfers run their loops inside onDspPage, which selects the DSP's SFR page first and puts the
 * previous one back afterwards. write and pollZero tell the host about their own failures, while
 * keep folds each step's status into the one result returned. The order of the SFR accesses inside
 * a loop is the protocol itself, so steps cannot be swapped freely.
 */
#include "debug/dsp_access.h"

#include "debug/restore_guard.h"

#include <string>

namespace qm::debug {

using adapter::AdapterStatus;

namespace {

constexpr const char kStuckMStat[] = "DSPMSTAT SFR never read back 0 after writing DSPMSTAT = 01";
constexpr const char kReadMStat[] = "Error occurred reading SFR DSPMSTAT!";
constexpr const char kReadRStat[] = "Error occurred reading SFR DSPRSTAT!";

// The first failure wins; otherwise the status of the last access.
void keep(AdapterStatus &result, AdapterStatus s)
{
    // Negative statuses are failures. Once one is stored, a later success or a second failure
    // leaves it alone, so a loop may go on after an error and still report it.
    if (result >= 0)
        result = s;
}

// Runs `body` on the DSP page and puts the program's page back on every exit, best effort.
template<typename Body>
AdapterStatus onDspPage(CSFRIF &sfr, Body &&body)
{
    std::uint16_t saved = kUnpaged;
    AdapterStatus s = sfr.GetSfrPage(saved);
    if (s < 0)
        return s;
    RestoreGuard guard;
    // When the target is already on the DSP page, nothing is switched and the guard has nothing to
    // undo.
    if (saved != dspsfr::Page) {
        if ((s = sfr.SetSfrPage(dspsfr::Page)) < 0)
            return s;
        // Registered only after the switch succeeded, so the early return above leaves no restore
        // pending.
        guard.onExit([&sfr, saved] { return sfr.SetSfrPage(saved); });
    }
    // The argument is evaluated first, so the last DSP access is over before finish runs.
    return guard.finish(body());
}

} // namespace

DspAccess::DspAccess(CSFRIF &sfr, adapter::CBoardProtocol &protocol, adapter::LinkHost &host)
    : m_sfr(sfr)
    , m_protocol(protocol)
    , m_host(host)
{}

// Returns the status unchanged after showing the message, so callers can chain steps with `s >= 0`
// and only the first failing step is told.
AdapterStatus DspAccess::write(std::uint8_t sfr, std::uint8_t value, const char *message)
{
    const AdapterStatus s = m_protocol.WriteSfr(sfr, value);
    if (s < 0)
        m_host.warn(message);
    return s;
}

AdapterStatus DspAccess::pollZero(std::uint8_t sfr, const char *readMessage,
                                  const char *stuckMessage)
{
    // There is no wait between the reads, so the bound is a number of reads and not a time.
    for (int i = 0; i < kDspStatusPolls; ++i) {
        std::uint8_t v = 0;
        const AdapterStatus s = m_protocol.ReadSfr(sfr, &v);
        if (s < 0) {
            m_host.warn(readMessage);
            return s;
        }
        if (v == 0)
            return s;
    }
    m_host.warn(stuckMessage);
    // Callers compare against exactly this code to treat a status that stays nonzero differently
    // from a failed read.
    return adapter::status::NoResponse;
}

AdapterStatus DspAccess::ReadDspMemoryX(std::uint8_t *buffer, std::uint32_t wordAddress,
                                        std::uint32_t wordCount)
{
    return ReadDspMemory(buffer, wordAddress, wordCount, DspMemory::X);
}

AdapterStatus DspAccess::ReadDspMemoryY(std::uint8_t *buffer, std::uint32_t wordAddress,
                                        std::uint32_t wordCount)
{
    return ReadDspMemory(buffer, wordAddress, wordCount, DspMemory::Y);
}

AdapterStatus DspAccess::ReadDspMemory(std::uint8_t *buffer, std::uint32_t wordAddress,
                                       std::uint32_t wordCount, DspMemory memory)
{
    return onDspPage(m_sfr, [&] {
        AdapterStatus result = 0;
        // Bit 6 of DSPRADDR selects Y, and the low six bits carry address bits 8-13. Word 0x3FF of
        // Y is sent as DSPMADDR 0xFF and DSPRADDR 0x43; bit 7 stays clear on a read.
        const std::uint8_t select = memory == DspMemory::Y ? 0x40 : 0x00;
        for (std::uint32_t k = 0; k < wordCount; ++k) {
            const std::uint32_t address = wordAddress + k;
            AdapterStatus s = write(dspsfr::MAddr, std::uint8_t(address & 0xFF),
                                    "Error occurred writing SFR DSPMADDR!");
            if (s >= 0)
                s = write(dspsfr::RAddr, std::uint8_t(((address >> 8) & 0x3F) | select),
                          "Error occurred writing SFR DSPRADDR!");
            // Both address SFRs must hold the word's address before this 1 is written; the poll
            // below waits for it to go back to 0.
            if (s >= 0)
                s = write(dspsfr::MStat, 1, "Error occurred writing SFR DSPMSTAT!");
            // A failed SFR write ends the whole block, whereas a failed status or data read
            // further down costs only its own word.
            if (s < 0) {
                keep(result, s);
                break;
            }
            s = pollZero(dspsfr::MStat, kReadMStat, kStuckMStat);
            // A DSP that does not serve one word serves none: one message, not one a word.
            if (s == adapter::status::NoResponse) {
                keep(result, s);
                break;
            }
            // Both halves go through locals, so a failure on the second read cannot leave a word
            // half new. The caller's buffer is read here and must be initialised.
            std::uint8_t low = buffer[2 * k], high = buffer[2 * k + 1];
            if (s >= 0)
                s = m_protocol.ReadSfr(dspsfr::RData, &low);
            if (s >= 0)
                s = m_protocol.ReadSfr(dspsfr::MData, &high);
            // A skipped word keeps its old bytes.
            if (s >= 0) {
                buffer[2 * k] = low;
                buffer[2 * k + 1] = high;
            }
            // The loop goes on after a failed read, so words behind it can be fresh even though
            // the call returns a failure.
            keep(result, s);
        }
        return result;
    });
}

AdapterStatus DspAccess::WriteDspMemory(const std::uint8_t *data, std::uint32_t byteAddress,
                                        std::uint32_t wordCount, DspMemory memory)
{
    return onDspPage(m_sfr, [&] {
        AdapterStatus result = 0;
        const std::uint8_t select = memory == DspMemory::Y ? 0x40 : 0x00;
        // Unlike the read, this loop stops at the first failure of any kind, and the words after
        // it are not sent.
        for (std::uint32_t k = 0; k < wordCount && result >= 0; ++k) {
            const std::uint32_t address = byteAddress / 2 + k;
            AdapterStatus s = write(dspsfr::MAddr, std::uint8_t(address & 0xFF),
                                    "Error occurred writing SFR DSPMADDR!");
            // Bit 7 marks a write: word 0x3FF of Y gives 0x03 | 0x80 | 0x40 = 0xC3.
            if (s >= 0)
                s = write(dspsfr::RAddr, std::uint8_t(((address >> 8) & 0x3F) | 0x80 | select),
                          "Error occurred writing SFR DSPRADDR!");
            if (s >= 0)
                s = write(dspsfr::RData, data[2 * k], "Error occurred writing SFR DSPRDATA!");
            if (s >= 0)
                s = write(dspsfr::MData, data[2 * k + 1], "Error occurred writing SFR DSPMDATA!");
            // No 1 is written to DSPMSTAT on this path; the poll follows the two data writes
            // directly.
            if (s >= 0)
                s = pollZero(dspsfr::MStat, kReadMStat, kStuckMStat);
            keep(result, s);
        }
        return result;
    });
}

AdapterStatus DspAccess::ReadDspRegisters(std::uint8_t *buffer, std::uint8_t first,
                                          std::uint32_t count)
{
    return onDspPage(m_sfr, [&] {
        AdapterStatus result = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            // The number is cut to 8 bits, so a range running past 0xFF wraps round to register 0.
            const std::uint8_t r = std::uint8_t(first + k);
            AdapterStatus s = write(dspsfr::RAddr, r, "Error occurred writing SFR DSPRADDR!");
            if (s >= 0) {
                // Bypasses write because this message names the register, and its text is built
                // only on failure.
                s = m_protocol.WriteSfr(dspsfr::RStat, 0);
                if (s < 0)
                    m_host.warn("Error occurred writing DSPRSTAT at " + std::to_string(r) + "\n");
            }
            if (s < 0) {
                keep(result, s);
                break;
            }
            // The register is read even when the status never cleared; the bound is told and
            // the result is then the read's, so the refresh goes on.
            s = pollZero(dspsfr::RStat, kReadRStat, kStuckMStat);
            // Only a failed status read skips the register, leaving its buffer byte as it was; the
            // next register is still tried.
            if (s < 0 && s != adapter::status::NoResponse) {
                keep(result, s);
                continue;
            }
            std::uint8_t v = buffer[k];
            const AdapterStatus d = m_protocol.ReadSfr(dspsfr::RData, &v);
            if (d >= 0)
                buffer[k] = v;
            keep(result, d);
        }
        return result;
    });
}

AdapterStatus DspAccess::WriteDspRegisters(const std::uint8_t *data, std::uint8_t first,
                                           std::uint32_t count)
{
    return onDspPage(m_sfr, [&] {
        AdapterStatus result = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint8_t r = std::uint8_t(first + k);
            AdapterStatus s = write(dspsfr::RAddr, r, "Error occurred writing SFR DSPRADDR!");
            if (s >= 0)
                s = write(dspsfr::RData, data[k], "Error occurred writing SFR DSPRDATA!");
            // A failed address or data write ends the loop, and the remaining registers are not
            // sent.
            if (s < 0) {
                keep(result, s);
                break;
            }
            // A status that never clears is told and the write goes on with the next register;
            // the result is then the data write's.
            const AdapterStatus p
                = pollZero(dspsfr::RStat, kReadRStat,
                           "DSPMSTAT SFR never read back 0 after writing DSPDATA");
            // s is not negative here, so a status that stays nonzero does not turn the result into
            // a failure, while a failed status read does. Either way the next register follows.
            keep(result, p == adapter::status::NoResponse ? s : p);
        }
        return result;
    });
}

} // namespace qm::debug
