#pragma once

#include "adapter/board_protocol.h"
#include "adapter/link_host.h"
#include "adapter/status_codes.h"
#include "debug/sfr_if.h"

#include <cstdint>

namespace qm::debug {

enum class DspMemory : std::uint8_t { X = 0, Y = 1 };

// The DSP core's mailbox SFRs, all on SFR page 2.
namespace dspsfr {
inline constexpr std::uint16_t Page = 2;
inline constexpr std::uint8_t MStat = 0xA1;
inline constexpr std::uint8_t MAddr = 0xA2;
inline constexpr std::uint8_t MData = 0xA3;
inline constexpr std::uint8_t RStat = 0xA9;
inline constexpr std::uint8_t RAddr = 0xAA;
inline constexpr std::uint8_t RData = 0xAB;
} // namespace dspsfr

// Reads of a status register before the access counts as stuck (0x81000011).
inline constexpr int kDspStatusPolls = 151;

/// The DSP's X and Y data memories (1024 words each) and its register file, reached through the
/// mailbox SFRs. Every call switches to page 2 and puts the program's page back on every exit;
/// a skipped word or register keeps its buffer bytes, and the first failure is returned. A
/// memory status that never clears ends the whole access at the bound.
/// Messages go to the host's warning box. User-interface thread only.
class DspAccess
{
public:
    DspAccess(CSFRIF &sfr, adapter::CBoardProtocol &protocol, adapter::LinkHost &host);

    /// Word w goes to buffer bytes 2w (through DSPRDATA) and 2w + 1 (through DSPMDATA).
    adapter::AdapterStatus ReadDspMemoryX(std::uint8_t *buffer, std::uint32_t wordAddress,
                                          std::uint32_t wordCount);
    adapter::AdapterStatus ReadDspMemoryY(std::uint8_t *buffer, std::uint32_t wordAddress,
                                          std::uint32_t wordCount);
    adapter::AdapterStatus ReadDspMemory(std::uint8_t *buffer, std::uint32_t wordAddress,
                                         std::uint32_t wordCount, DspMemory memory);
    /// `byteAddress` is twice the first word's address; two data bytes per word.
    adapter::AdapterStatus WriteDspMemory(const std::uint8_t *data, std::uint32_t byteAddress,
                                          std::uint32_t wordCount, DspMemory memory);
    /// Register r goes to buffer byte r - first.
    adapter::AdapterStatus ReadDspRegisters(std::uint8_t *buffer, std::uint8_t first,
                                            std::uint32_t count);
    adapter::AdapterStatus WriteDspRegisters(const std::uint8_t *data, std::uint8_t first,
                                             std::uint32_t count);

private:
    adapter::AdapterStatus write(std::uint8_t sfr, std::uint8_t value, const char *message);
    // Reads `sfr` until it is 0, at most kDspStatusPolls times. A read failure shows
    // `readMessage`; the bound shows `stuckMessage` and gives 0x81000011.
    adapter::AdapterStatus pollZero(std::uint8_t sfr, const char *readMessage,
                                    const char *stuckMessage);

    CSFRIF &m_sfr;
    adapter::CBoardProtocol &m_protocol;
    adapter::LinkHost &m_host;
};

} // namespace qm::debug
