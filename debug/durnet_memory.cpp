/*
 * Keeps host copies of the Durnet flash and its RX and TX buffers, and moves bytes between them
 * and the chip through registers on a PeripheralBus. Buffer writes go to the chip at once, while
 * flash edits stay in the copy until ProgramDurnetFlash erases and programs the marked pages. Bits
 * per byte (m_held, m_edited) and per page (m_dirty, m_erase) record what is known, changed and
 * still to be done. Helpers that move an address register save it first and have a RestoreGuard
 * put it back. A negative status is a failure and skips the remaining steps.
 */
#include "debug/durnet_memory.h"

#include "debug/peripheral_bus.h"
#include "debug/restore_guard.h"
#include "platform/message_box.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qm::debug {

using adapter::AdapterStatus;
using namespace durnet;

namespace {

using Pair = std::array<std::uint8_t, 2>;

// Sends both bytes in one two-byte transfer, so neighbouring registers are written together.
AdapterStatus writePair(PeripheralBus &bus, std::uint16_t address, std::uint8_t first,
                        std::uint8_t second)
{
    const Pair pair{first, second};
    return bus.writeXdata(2, address, pair.data());
}

// Reads the register pair at `address` into `saved` and has the guard write it back on exit.
AdapterStatus savePair(PeripheralBus &bus, std::uint16_t address, Pair &saved,
                       RestoreGuard &guard)
{
    // The guard's callback holds `saved` by reference, so callers must declare the pair before the
    // guard to have it outlive the guard. After a failed read nothing is registered, because there
    // is no valid value to write back.
    const AdapterStatus s = bus.readXdata(2, address, saved.data());
    if (s >= 0)
        guard.onExit([&bus, address, &saved] { return bus.writeXdata(2, address, saved.data()); });
    return s;
}

// Each key byte goes as the pair (the register before the key register as read, key byte).
AdapterStatus writeKey(PeripheralBus &bus)
{
    std::uint8_t lead = 0;
    AdapterStatus s = bus.readXdata(1, KeyPrefix, &lead);
    for (std::uint8_t key : kFlashKey) {
        if (s >= 0)
            s = writePair(bus, KeyPrefix, lead, key);
    }
    return s;
}

// Polls on the steady clock: a read failure ends the wait with its status, the bound with
// 0x81000011.
AdapterStatus pollStatus(PeripheralBus &bus, std::uint8_t bit, std::chrono::milliseconds bound)
{
    // The register is read at least once, even with a bound of zero, and the bit is tested before
    // the time. A bit found set in a late read therefore still counts as success.
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        std::uint8_t value = 0;
        const AdapterStatus s = bus.readXdata(1, Status, &value);
        if (s < 0 || (value & bit))
            return s;
        if (std::chrono::steady_clock::now() >= end)
            return adapter::status::NoResponse;
    }
}

// Single bytes from the flash data port, which moves the flash address on by itself; `done`
// counts the bytes read before a failure.
AdapterStatus readFlashBytes(PeripheralBus &bus, std::uint8_t *out, std::uint32_t address,
                             std::uint32_t count, std::uint32_t &done)
{
    // Cleared before the first bus access, so the caller can trust the count even when saving the
    // address fails.
    done = 0;
    Pair saved{};
    RestoreGuard guard;
    AdapterStatus s = savePair(bus, FlashAddress, saved, guard);
    // The flash address goes low byte first: 0x1234 is sent as 0x34, 0x12. The buffer address in
    // bufferAccess uses the opposite order.
    if (s >= 0)
        s = writePair(bus, FlashAddress, std::uint8_t(address), std::uint8_t(address >> 8));
    while (s >= 0 && done < count) {
        s = bus.readXdata(1, FlashData, out + done);
        if (s >= 0)
            ++done;
    }
    return guard.finish(s);
}

// Erases one page: save the address, send the key, set the page address, start, then wait for the
// finished bit. A failure at any step skips those after it, so a failed key write does not lead to
// a start.
AdapterStatus erasePage(PeripheralBus &bus, int page, std::chrono::milliseconds bound)
{
    const std::uint32_t address = std::uint32_t(page) * PageSize;
    Pair saved{};
    RestoreGuard guard;
    AdapterStatus s = savePair(bus, FlashAddress, saved, guard);
    if (s >= 0)
        s = writeKey(bus);
    if (s >= 0)
        s = writePair(bus, FlashAddress, std::uint8_t(address), std::uint8_t(address >> 8));
    // The register at EraseStart is read first and written back unchanged as the first byte of the
    // pair. The 1 goes out as the second byte.
    std::uint8_t high = 0;
    if (s >= 0)
        s = bus.readXdata(1, EraseStart, &high);
    if (s >= 0)
        s = writePair(bus, EraseStart, high, 1);
    if (s >= 0)
        s = pollStatus(bus, EraseFinished, bound);
    return guard.finish(s);
}

// Programs one byte with its own address setup, key sequence and wait, so each call stands alone
// and returns only after the chip reports the end, a failure occurs or the bound passes.
AdapterStatus writeFlashByte(PeripheralBus &bus, std::uint32_t address, std::uint8_t value,
                             std::chrono::milliseconds bound)
{
    Pair saved{};
    RestoreGuard guard;
    AdapterStatus s = savePair(bus, FlashAddress, saved, guard);
    if (s >= 0)
        s = writePair(bus, FlashAddress, std::uint8_t(address), std::uint8_t(address >> 8));
    if (s >= 0)
        s = writeKey(bus);
    if (s >= 0)
        s = writePair(bus, FlashData, kByteWriteLead, value);
    if (s >= 0)
        s = pollStatus(bus, WriteFinished, bound);
    return guard.finish(s);
}

// Buffer bytes through `port` at the buffer address (high byte first), the copy kept at the
// byte's index. A write sends the byte alone: the register after the transmit port is the
// flash data port, whose read would move the flash address on.
AdapterStatus bufferAccess(PeripheralBus *bus, std::uint16_t port, std::span<std::uint8_t> copy,
                           std::uint8_t *buffer, const std::uint8_t *data, std::uint32_t address,
                           std::uint32_t count)
{
    // The direction follows from `buffer`: non-null reads into it, null writes from `data`, which
    // must then be valid.
    if (!bus)
        return adapter::status::NotConnected;
    Pair saved{};
    RestoreGuard guard;
    AdapterStatus s = savePair(*bus, BufferAddress, saved, guard);
    for (std::uint32_t i = 0; s >= 0 && i < count; ++i) {
        const std::uint32_t at = address + i;
        // The index into the copy wraps at its size, while the address sent to the chip does not.
        // With a copy of 256 bytes, address 258 is kept at index 2.
        std::uint8_t &kept = copy[at % copy.size()];
        s = writePair(*bus, BufferAddress, std::uint8_t(at >> 8), std::uint8_t(at));
        if (s >= 0 && buffer) {
            s = bus->readXdata(1, port, &buffer[i]);
            if (s >= 0)
                kept = buffer[i];
        } else if (s >= 0) {
            kept = data[i];
            s = bus->writeXdata(1, port, &data[i]);
        }
    }
    return guard.finish(s);
}

// A failure the user must hear of (a buffer edit goes at once, programming before a run),
// with the adapter's reason.
AdapterStatus reported(AdapterStatus s, const char *what)
{
    if (s < 0)
        platform::ShowMessage(std::string(what) + "\n" + adapter::GetErrorText(s),
                              platform::Icon::None, platform::Buttons::Ok);
    return s;
}

} // namespace

// Returns to the state in which nothing is known about the chip. Pending flash edits are dropped
// without being programmed.
void DurnetMemory::FreeDurnetBuffers()
{
    m_flash.fill(0xFF);
    m_rx.fill(0xFF);
    m_tx.fill(0xFF);
    m_edited.reset();
    m_held.reset();
    m_dirty.reset();
    m_erase.reset();
    m_modified = false;
}

// Reads from the chip but lets unprogrammed edits win, so the caller sees the flash as it will be
// after programming. A range beyond the end is shortened, and the part of `buffer` past the
// shortened count is not touched.
AdapterStatus DurnetMemory::ReadDurnetFlash(PeripheralBus *bus, std::uint8_t *buffer,
                                            std::uint32_t address, std::uint32_t count)
{
    if (!bus)
        return adapter::status::NotConnected;
    if (address >= FlashSize || count == 0)
        return adapter::status::Ok;
    count = std::min(count, FlashSize - address);
    std::vector<std::uint8_t> read(count);
    std::uint32_t done = 0;
    const AdapterStatus s = readFlashBytes(*bus, read.data(), address, count, done);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = address + i;
        // If 10 bytes are asked for and the read fails after 4, the first 4 refresh the copy
        // except where edited, and the other 6 are served from the copy. The failure status is
        // still returned.
        if (i < done && !m_edited[at]) {
            m_flash[at] = read[i];
            m_held[at] = true;
        }
        buffer[i] = m_flash[at];
    }
    return s;
}

AdapterStatus DurnetMemory::ReadDurnetRxBuffer(PeripheralBus *bus, std::uint8_t *buffer,
                                               std::uint32_t address, std::uint32_t count)
{
    return bufferAccess(bus, RxPort, m_rx, buffer, nullptr, address, count);
}

AdapterStatus DurnetMemory::ReadDurnetTxBuffer(PeripheralBus *bus, std::uint8_t *buffer,
                                               std::uint32_t address, std::uint32_t count)
{
    return bufferAccess(bus, TxPort, m_tx, buffer, nullptr, address, count);
}

AdapterStatus DurnetMemory::WriteDurnetRxBuffer(PeripheralBus *bus, std::uint32_t count,
                                                std::uint32_t address, const std::uint8_t *data)
{
    return reported(bufferAccess(bus, RxPort, m_rx, nullptr, data, address, count),
                    "Error updating Durnet RX Buffer");
}

AdapterStatus DurnetMemory::WriteDurnetTxBuffer(PeripheralBus *bus, std::uint32_t count,
                                                std::uint32_t address, const std::uint8_t *data)
{
    return reported(bufferAccess(bus, TxPort, m_tx, nullptr, data, address, count),
                    "Error updating Durnet TX Buffer");
}

// Stores an edit in the copy and marks what has to be programmed, without any bus access. The
// result is 1 on each path, also for an empty or out-of-range request.
int DurnetMemory::WriteDurnetFlashImage(std::uint32_t count, std::uint32_t address,
                                        const std::uint8_t *data)
{
    if (address >= FlashSize || count == 0)
        return 1;
    count = std::min(count, FlashSize - address);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = address + i;
        // With 0xF0 in the copy, a new 0x30 just clears bits and needs no erase. A new 0x0F sets
        // bits that are 0, since 0x0F & ~0xF0 is 0x0F, and marks the page for erasing.
        const std::uint8_t old = m_flash[at];
        if (data[i] == old)
            continue;
        // Programming only clears bits: a 1 over a 0 needs the page erased first.
        if (data[i] & ~old)
            m_erase[at / PageSize] = true;
        // Marking the byte as held as well as edited keeps fillUnheld from replacing the new value
        // with the chip's old one.
        m_flash[at] = data[i];
        m_edited[at] = true;
        m_held[at] = true;
        m_modified = true;
    }
    // The early return guarantees a count of at least 1, so count - 1 cannot wrap. With pages of
    // 512 bytes, 20 bytes at address 500 end at 519 and mark pages 0 and 1.
    for (std::uint32_t page = address / PageSize; page <= (address + count - 1) / PageSize;
         ++page)
        m_dirty[page] = true;
    return 1;
}

// Called after a page was programmed successfully. The held bits stay set, because the copy now
// matches the chip.
void DurnetMemory::clearPage(int page)
{
    m_dirty[std::size_t(page)] = false;
    m_erase[std::size_t(page)] = false;
    for (std::uint32_t i = 0; i < PageSize; ++i)
        m_edited[std::uint32_t(page) * PageSize + i] = false;
}

// An erase clears the whole page: the bytes no window has read are fetched first, so they
// are programmed back with the edits.
AdapterStatus DurnetMemory::fillUnheld(PeripheralBus &bus, int page)
{
    const std::uint32_t first = std::uint32_t(page) * PageSize;
    const std::uint32_t end = first + PageSize;
    std::uint32_t at = first;
    while (at < end) {
        if (m_held[at]) {
            ++at;
            continue;
        }
        // Collects neighbouring unknown bytes into one read: if offsets 4 to 9 are not held, they
        // are fetched as 6 bytes from offset 4.
        std::uint32_t runEnd = at;
        while (runEnd < end && !m_held[runEnd])
            ++runEnd;
        std::vector<std::uint8_t> read(runEnd - at);
        std::uint32_t done = 0;
        const AdapterStatus s = readFlashBytes(bus, read.data(), at, runEnd - at, done);
        // Bytes that arrived before a failure are kept and marked, so a later attempt fetches just
        // the remainder.
        for (std::uint32_t i = 0; i < done; ++i) {
            m_flash[at + i] = read[i];
            m_held[at + i] = true;
        }
        if (s < 0)
            return s;
        at = runEnd;
    }
    return adapter::status::Ok;
}

AdapterStatus DurnetMemory::programPage(PeripheralBus &bus, int page,
                                        std::chrono::milliseconds pollBound)
{
    AdapterStatus s = adapter::status::Ok;
    if (m_erase[std::size_t(page)]) {
        // The unknown bytes must be in the copy before the erase. If fetching them fails, the
        // function returns with the page not yet erased.
        s = fillUnheld(bus, page);
        if (s >= 0)
            s = erasePage(bus, page, pollBound);
        if (s < 0)
            return s;
    }
    const std::uint32_t first = std::uint32_t(page) * PageSize;
    for (std::uint32_t at = first; at < first + PageSize && s >= 0; ++at) {
        // Writing 0xFF would clear no bits, so such bytes are skipped. This also leaves alone the
        // bytes not yet read, which the copy holds as 0xFF.
        if (m_flash[at] != 0xFF)
            s = writeFlashByte(bus, at, m_flash[at], pollBound);
    }
    return s;
}

// Programs the dirty pages in ascending order. On a failure it reports and returns with the marks
// of that page and the later ones still set, so the next call takes them up again, while finished
// pages are not repeated.
AdapterStatus DurnetMemory::ProgramDurnetFlash(PeripheralBus &bus,
                                               std::chrono::milliseconds pollBound)
{
    AdapterStatus s = adapter::status::Ok;
    for (int page = 0; page < Pages; ++page) {
        if (!m_dirty[std::size_t(page)])
            continue;
        // The question appears only when this page must be erased. Edits that merely clear bits
        // are programmed without asking.
        if (page == MacPage && m_erase[std::size_t(page)]) {
            const platform::Answer answer = platform::AskQuestion(
                "The last page of flash which contains the MAC address is about to be "
                "erased!\nPress OK to proceed or Cancel to quit.",
                platform::Buttons::OkCancel);
            if (answer != platform::Answer::Ok) {
                // Cancel drops every pending edit: those bytes are unknown again, so neither
                // a later page write nor an erase's read-back takes the dropped value.
                for (std::uint32_t at = 0; at < FlashSize; ++at) {
                    // Bytes that were read but not edited keep their value and their held mark.
                    if (m_edited[at]) {
                        m_flash[at] = 0xFF;
                        m_held[at] = false;
                    }
                }
                m_edited.reset();
                m_dirty.reset();
                m_erase.reset();
                m_modified = false;
                // The status is not negative here, so a cancel does not look like a failure to the
                // caller. Dirty pages handled earlier in the loop have already been programmed.
                return s;
            }
        }
        s = programPage(bus, page, pollBound);
        if (s < 0)
            return reported(s, "Error updating Durnet Flash");
        // Cleared page by page, right after each success, so a failure further on does not cause
        // this page to be erased and written again.
        clearPage(page);
    }
    m_modified = false;
    return s;
}

} // namespace qm::debug
