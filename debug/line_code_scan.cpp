/*
 * Finds the places where execution can leave a source line's machine code. scan decodes the bytes
 * once into two address lists, and nextStop and nextReturn search those lists from a given pc.
 * boundedLineSize limits how many bytes belong to the line.
 */
#include "line_code_scan.h"

#include "objfiles/isa8051/opcode_table.h"

#include <algorithm>

namespace qm::debug {

using isa8051::Flow;

LineCodeScan LineCodeScan::scan(uint32_t start, std::span<const uint8_t> bytes)
{
    LineCodeScan s;
    // Stepping by instruction length keeps operands from being taken for opcodes: in 75 80 22 22
    // at 0x100 the first 22 is an operand, so the only return is at 0x103. The loop needs each
    // length to be at least 1.
    for (size_t i = 0; i < bytes.size();) {
        const isa8051::OpcodeInfo &info = isa8051::opcodeInfo(bytes[i]);
        const uint32_t address = start + uint32_t(i);
        if (info.flow == Flow::Jump || info.flow == Flow::CondJump)
            s.jumps.push_back(address);
        else if (info.flow == Flow::Return)
            s.returns.push_back(address);
        i += info.length;
    }
    return s;
}

// Binary search, so the list must be ascending, as scan builds it. On false, out is left
// unchanged.
static bool firstAtOrAfter(const std::vector<uint32_t> &list, uint32_t pc, uint32_t &out)
{
    const auto it = std::lower_bound(list.begin(), list.end(), pc);
    if (it == list.end())
        return false;
    out = *it;
    return true;
}

bool LineCodeScan::nextReturn(uint32_t pc, uint32_t &target) const
{
    return firstAtOrAfter(returns, pc, target);
}

bool LineCodeScan::nextStop(uint32_t pc, uint32_t &target) const
{
    uint32_t j = 0, r = 0;
    const bool hasJump = firstAtOrAfter(jumps, pc, j);
    const bool hasReturn = firstAtOrAfter(returns, pc, r);
    if (hasJump && hasReturn)
        target = std::min(j, r);
    else if (hasJump)
        target = j;
    else if (hasReturn)
        target = r;
    return hasJump || hasReturn;
}

uint32_t boundedLineSize(uint32_t start, uint32_t recordedSize, uint32_t nextLineAddress,
                         uint32_t codeSize, uint32_t imageSize)
{
    // A codeSize of 0 means unknown and falls back to the image size.
    uint32_t limit = std::min(codeSize ? codeSize : imageSize, imageSize);
    if (nextLineAddress > start)
        limit = std::min(limit, nextLineAddress);
    if (start >= limit)
        return 0;
    // A size past the top of the address space wraps to a small end; the bound still holds.
    const uint64_t end = uint64_t(start) + recordedSize;
    return uint32_t(std::min<uint64_t>(end, limit) - start);
}

} // namespace qm::debug
