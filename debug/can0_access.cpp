/*
 * Reads and writes the CAN0 registers through an index register and a pair of data SFRs. Message
 * objects are reached only by way of interface set 1: the command mask gives the direction, and
 * writing an object number to the command request makes the transfer. Each public function saves
 * the index first, registers its restore, does its work and leaves through the guard, stopping at
 * the first failed access. The message functions also put back the command registers and interface
 * set 1, which their transfers overwrite.
 */
#include "can0_access.h"

#include "debug/restore_guard.h"

namespace qm::debug {

namespace {

using namespace can0;

// CAN0ADR on its page, the data SFRs on page 1.
class CanPort
{
public:
    // The page applies to the index register alone; the data SFRs are accessed on kPage whatever
    // the caller passes.
    CanPort(PeripheralBus &bus, std::uint16_t adrPage) : m_bus(bus), m_adrPage(adrPage) { }

    AdapterStatus readAddress(std::uint8_t &value)
    {
        return m_bus.readSfr(kAdrSfr, value, m_adrPage);
    }
    AdapterStatus select(std::uint8_t index) { return m_bus.writeSfr(kAdrSfr, index, m_adrPage); }
    AdapterStatus readLow(std::uint8_t index, std::uint8_t &value)
    {
        const AdapterStatus r = select(index);
        return r < 0 ? r : m_bus.readSfr(kDatLSfr, value, kPage);
    }
    AdapterStatus writeLow(std::uint8_t index, std::uint8_t value)
    {
        const AdapterStatus r = select(index);
        return r < 0 ? r : m_bus.writeSfr(kDatLSfr, value, kPage);
    }
    // High byte first: the low byte's access is the one that moves the index on.
    AdapterStatus readWords(std::uint8_t index, std::span<std::uint16_t> words)
    {
        // One select serves the whole span, the index moving on by itself after each word. A
        // failed select is caught on the first pass before any data access, and an empty span
        // returns the select's own status.
        AdapterStatus r = select(index);
        for (std::uint16_t &word : words) {
            std::uint8_t high = 0, low = 0;
            if (r < 0 || (r = m_bus.readSfr(kDatHSfr, high, kPage)) < 0
                || (r = m_bus.readSfr(kDatLSfr, low, kPage)) < 0)
                return r;
            word = std::uint16_t(high << 8 | low);
        }
        return r;
    }
    AdapterStatus writeWords(std::uint8_t index, std::span<const std::uint16_t> words)
    {
        AdapterStatus r = select(index);
        for (std::uint16_t word : words) {
            // The word 0x1234 goes out as 0x12 to the high SFR, then 0x34 to the low one, which
            // completes the word and steps the index.
            if (r < 0 || (r = m_bus.writeSfr(kDatHSfr, std::uint8_t(word >> 8), kPage)) < 0
                || (r = m_bus.writeSfr(kDatLSfr, std::uint8_t(word), kPage)) < 0)
                return r;
        }
        return r;
    }

private:
    PeripheralBus &m_bus;
    std::uint16_t m_adrPage;
};

// The command request and mask and interface set 1 as they were: the mask goes to "read"
// first, so that putting the request back moves no object out of interface set 1.
struct InterfaceState
{
    std::uint8_t request = 0, mask = 0;
    CanWords if1{};

    // Takes only the command registers. The caller must fill if1 before restore runs, from the
    // chip or from the values to be left there.
    AdapterStatus save(CanPort &port)
    {
        AdapterStatus r = port.readLow(kCommandRequest, request);
        return r < 0 ? r : port.readLow(kCommandMask, mask);
    }
    AdapterStatus restore(CanPort &port, bool maskIsRead)
    {
        // Later steps run even when an earlier one fails, so as much as possible is put back, and
        // the first failure is what gets reported.
        FirstFailure first;
        if (!maskIsRead)
            first(port.writeLow(kCommandMask, kReadMask));
        first(port.writeLow(kCommandRequest, request));
        first(port.writeLow(kCommandMask, mask));
        // Has to come last: the request written above loads an object into interface set 1 and
        // would replace these words.
        first(port.writeWords(kIf1, if1));
        return first.status();
    }
};

} // namespace

AdapterStatus ReadCanRegisterFile(PeripheralBus &bus, std::uint16_t adrPage,
                                  std::span<std::uint16_t, kRegisterFileWords> words)
{
    CanPort port(bus, adrPage);
    std::uint8_t saved = 0;
    AdapterStatus r = port.readAddress(saved);
    if (r < 0)
        return r;
    RestoreGuard guard;
    guard.onExit([&] { return port.select(saved); });
    // Each word lands at its own register index, so entries for indices not in the list keep what
    // the caller had there.
    for (std::uint8_t index : kRegisterFileIndices) {
        if ((r = port.readWords(index, words.subspan(index, 1))) < 0)
            return guard.finish(r);
    }
    return guard.finish(r);
}

AdapterStatus ReadCanMessageObjects(PeripheralBus &bus, CanMessageRows &rows)
{
    CanPort port(bus, kPage);
    std::uint8_t saved = 0;
    AdapterStatus r = port.readAddress(saved);
    if (r < 0)
        return r;
    RestoreGuard guard;
    guard.onExit([&] { return port.select(saved); });
    InterfaceState state;
    std::array<std::uint16_t, 2> valid{};
    CanWords if2{};
    // Both interface sets are read before any command is written, because the first object
    // transfer overwrites set 1. Should one of these reads fail, only the index has to go back.
    if ((r = state.save(port)) < 0 || (r = port.readWords(kValidLow, {&valid[0], 1})) < 0
        || (r = port.readWords(kValidHigh, {&valid[1], 1})) < 0
        || (r = port.readWords(kIf1, state.if1)) < 0 || (r = port.readWords(kIf2, if2)) < 0)
        return guard.finish(r);
    guard.onExit([&] { return state.restore(port, true); });
    if ((r = port.writeLow(kCommandMask, kReadMask)) < 0)
        return guard.finish(r);
    // Object n is bit n - 1: object 17 is bit 16, the lowest bit of the second word.
    const std::uint32_t validMask = std::uint32_t(valid[1]) << 16 | valid[0];
    for (int n = 1; n <= kObjects; ++n) {
        CanWords &row = rows[std::size_t(n - 1)];
        // Objects not marked valid keep this cleared row and cost no transfer.
        row = {};
        if (((validMask >> (n - 1)) & 1u) == 0)
            continue;
        if ((r = port.writeLow(kCommandRequest, std::uint8_t(n))) < 0
            || (r = port.readWords(kIf1, row)) < 0)
            return guard.finish(r);
    }
    // The last two rows show the interface sets as they were before the loop, not the object last
    // loaded.
    rows[kObjects] = state.if1;
    rows[kObjects + 1] = if2;
    return guard.finish(r);
}

AdapterStatus WriteCanRegisters(PeripheralBus &bus, std::uint16_t adrPage,
                                const CanRegisterWrites &writes)
{
    CanPort port(bus, adrPage);
    std::uint8_t saved = 0;
    AdapterStatus r = port.readAddress(saved);
    if (r < 0)
        return r;
    RestoreGuard guard;
    // The writes move the index, so an edited address is applied here at the end; without one the
    // saved index returns.
    guard.onExit([&] { return port.select(writes.address.value_or(saved)); });
    for (const auto &[index, value] : writes.words) {
        if ((r = port.writeWords(index, {&value, 1})) < 0)
            return guard.finish(r);
    }
    return guard.finish(r);
}

AdapterStatus WriteCanMessageObjects(PeripheralBus &bus, const CanMessageWrites &writes)
{
    CanPort port(bus, kPage);
    std::uint8_t saved = 0;
    AdapterStatus r = port.readAddress(saved);
    if (r < 0)
        return r;
    RestoreGuard guard;
    guard.onExit([&] { return port.select(saved); });
    InterfaceState state;
    if ((r = state.save(port)) < 0)
        return guard.finish(r);
    // Set 1 ends as the window shows it, and set 2 takes its row when that was edited.
    state.if1 = writes.if1;
    // Passes false because the mask is set for writing by now. The status of the restore seeds the
    // result, so it takes precedence over a failure in writing set 2.
    guard.onExit([&] {
        FirstFailure first(state.restore(port, false));
        if (writes.if2)
            first(port.writeWords(kIf2, *writes.if2));
        return first.status();
    });
    if ((r = port.writeLow(kCommandMask, kWriteMask)) < 0)
        return guard.finish(r);
    for (const auto &[object, words] : writes.objects) {
        // Numbers outside 1 to kObjects are skipped without an error, and the remaining objects
        // are still written.
        if (object < 1 || object > kObjects)
            continue;
        // The words must be in set 1 before the request, which copies them into the object;
        // reading uses the opposite order.
        if ((r = port.writeWords(kIf1, words)) < 0
            || (r = port.writeLow(kCommandRequest, std::uint8_t(object))) < 0)
            return guard.finish(r);
    }
    return guard.finish(r);
}

} // namespace qm::debug
