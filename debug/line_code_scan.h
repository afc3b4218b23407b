#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qm::debug {

// The jumps and returns of one source line's machine code, in address order, as Step Over
// places its temporary breakpoints. Calls are not listed: execution runs through them to a
// later breakpoint.
struct LineCodeScan
{
    std::vector<uint32_t> jumps;   ///< jumps and conditional branches
    std::vector<uint32_t> returns; ///< RET and RETI

    /// Walks the instructions of `bytes`, which start at code address `start`.
    static LineCodeScan scan(uint32_t start, std::span<const uint8_t> bytes);

    /// The first jump at or after `pc`, or the first return when that comes sooner; false when
    /// neither lies at or after it.
    bool nextStop(uint32_t pc, uint32_t &target) const;
    /// The first return at or after `pc`.
    bool nextReturn(uint32_t pc, uint32_t &target) const;
};

/// How many code bytes a line starting at `start` has: its recorded size, bounded by the next
/// line record above the start (`nextLineAddress`, 0 for none), the code size and the 128 KB
/// image. A size that wraps past the top of the address space counts only up to that bound.
uint32_t boundedLineSize(uint32_t start, uint32_t recordedSize, uint32_t nextLineAddress,
                         uint32_t codeSize, uint32_t imageSize = 0x20000);

} // namespace qm::debug
