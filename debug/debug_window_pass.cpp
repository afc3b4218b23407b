/*
 * Runs the debug windows' refresh and write-back steps in slot order, and turns edited register
 * fields into target writes. A refresh pass clears the page marks first, so that windows calling
 * readPageOnce share one read per page. A write-back pass renews the single flash turn that
 * takeFlashTurn hands out. Register fields are split into bytes, and each byte goes to a
 * redirected C2 write, a debug copy in data RAM or the SFR itself.
 */
#include "debug_window_pass.h"

namespace qm::debug {

AdapterStatus DebugWindowPass::run(const std::vector<WindowSlot> &order,
                                   std::function<AdapterStatus()> WindowSlot::*step)
{
    AdapterStatus last = adapter::status::Ok;
    for (const WindowSlot &slot : order) {
        // The member pointer lets one loop serve both passes.
        const auto &fn = slot.*step;
        // A slot without a visibility test counts as visible.
        if (!fn || (slot.visible && !slot.visible()))
            continue;
        const AdapterStatus r = fn();
        // An unchecked slot neither stops the pass nor changes the status it returns.
        if (slot.failure == SlotFailure::NotChecked)
            continue;
        if (r < 0 && !(slot.failure == SlotFailure::GoesOnIfNoClock && r == ClockOff))
            return r;
        // A tolerated ClockOff becomes Ok, so the caller does not take it for a failed pass.
        // Otherwise the last checked slot decides the result.
        last = r < 0 ? adapter::status::Ok : r;
    }
    return last;
}

AdapterStatus DebugWindowPass::RefreshAllDebugWindows()
{
    // Marks from the previous pass would make readPageOnce skip pages whose contents may have
    // changed since.
    m_pageRead.fill(false);
    m_inRefresh = true;
    ++m_refreshNumber;
    const AdapterStatus status = run(m_refresh, &WindowSlot::refresh);
    m_inRefresh = false;
    return status;
}

AdapterStatus DebugWindowPass::WriteBackDebugWindows()
{
    m_flashTaken = false;
    return run(m_writeBack, &WindowSlot::writeBack);
}

AdapterStatus DebugWindowPass::readPageOnce(uint16_t page,
                                            const std::function<AdapterStatus()> &read)
{
    if (page >= PageCount)
        return adapter::status::InvalidArgument;
    // Outside a refresh the marks are ignored and each call reads the target.
    if (m_inRefresh && m_pageRead[page])
        return adapter::status::Ok;
    const AdapterStatus r = read();
    // A failed snapshot leaves the page unread, so the next reader tries again.
    if (r >= 0)
        m_pageRead[page] = true;
    return r;
}

bool DebugWindowPass::takeFlashTurn()
{
    // The first caller gets true and later ones false, until the next write-back pass starts.
    if (m_flashTaken)
        return false;
    m_flashTaken = true;
    return true;
}

AdapterStatus writeBackRegisterBank(uint8_t psw, uint8_t edited, std::span<const uint8_t, 8> values,
                                    const std::function<AdapterStatus(uint8_t, uint8_t)> &write)
{
    const uint8_t base = registerBankBase(psw);
    for (int k = 0; k < 8; ++k) {
        // Bit k selects register k: edited 0x05 writes values[0] to base and values[2] to base +
        // 2. A failure leaves the higher registers unwritten.
        if (!(edited & (1 << k)))
            continue;
        const AdapterStatus r = write(uint8_t(base + k), values[size_t(k)]);
        if (r < 0)
            return r;
    }
    return adapter::status::Ok;
}

// The debug logic keeps its copies in the 32 bytes from direct address 0x20.
static constexpr std::uint8_t CopyBase = 0x20;
// Exclusive end: 0x20 plus 32 bytes.
static constexpr std::uint8_t CopyEnd = 0x40;

std::optional<std::uint8_t> debugCopyOf(const RegisterFieldChip &target, std::uint8_t sfr,
                                        std::uint16_t page)
{
    // The same table the halt snapshot builds for the page.
    CoreSfrTable t;
    // These switches depend on the kind of target, which the selection below is not told; it gets
    // only family, derivative and page.
    if (target.c2 && !target.writeOnce && target.family != 36)
        t.set(SwH | SwK);
    t.SelectForRead(target.family, target.derivative, page);
    const devices::HaltRegisterMap &m = target.haltMap;
    struct Copy
    {
        bool on;
        std::uint8_t sfr, copy;
    };
    // The first four registers have a copy on every target. The others count only when their
    // switch is on, and the table supplies their SFR address.
    const Copy copies[] = {
        {true, 0xE0, m.acc},
        {true, 0xD0, m.psw},
        {true, 0x82, m.dptr},
        {true, 0x83, std::uint8_t(m.dptr + 1)},
        {t.on(SwC), t.e[1], m.savedExtra1},
        {t.on(SwD), t.e[3], m.savedExtra6},
        {t.on(SwE), t.e[4], m.savedSfrA9},
        {t.on(SwF), t.e[5], m.savedExtra2},
        {t.on(SwH), t.e[7], m.savedExtra3},
        {t.on(SwI), t.e[8], m.savedExtra4},
        {t.on(SwJ), t.e[11], m.sfrPage},
        {t.on(SwK), t.e[9], m.savedSfr8F},
        {t.on(SwL), t.e[10], m.codeBank},
        {t.on(SwO), t.e51, m.savedExtra5},
    };
    // Later switches win, as they patch the snapshot later.
    std::optional<std::uint8_t> found;
    for (const Copy &c : copies) {
        // A copy address outside the debug area is passed over, so it cannot displace an earlier
        // valid match. With no match, the caller writes the SFR itself.
        if (c.on && c.sfr == sfr && c.copy >= CopyBase && c.copy < CopyEnd)
            found = c.copy;
    }
    return found;
}

static int byteCount(std::uint8_t kind)
{
    switch (kind) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    // Kinds other than 0, 1 and 2 are three bytes wide.
    default:
        return 3;
    }
}

static AdapterStatus writeField(const RegisterFieldWrite &item, const RegisterFieldChip &chip,
                                RegisterFieldTarget &t)
{
    // The program counter goes out as one 16-bit value, before the SFR address check below can
    // apply to it.
    if (item.kind == 1 && item.programCounter)
        return t.setProgramCounter(std::uint16_t(item.value));
    const int n = byteCount(item.kind);
    // All addresses are checked before the first write, so a field is never partly sent for this
    // reason. One address below 0x80 skips the whole field with Ok.
    for (int i = 0; i < n; ++i) {
        if (item.addresses[std::size_t(i)] < 0x80)
            return adapter::status::Ok;
    }
    CoreSfrTable redirect;
    redirect.SelectForWrite(chip.family, chip.derivative, item.page);
    AdapterStatus r = adapter::status::Ok;
    for (int i = 0; i < n && r >= 0; ++i) {
        const std::uint8_t sfr = item.addresses[std::size_t(i)];
        // Low byte first: 0x1234 puts 0x34 at addresses[0] and 0x12 at addresses[1].
        const auto value = std::uint8_t(item.value >> (8 * i));
        // Only single-byte fields can be redirected, and zero means no redirection. A redirection
        // takes precedence over a debug copy.
        const std::uint8_t c2Entry = item.kind == 0 ? redirect.redirectedWrite(sfr) : 0;
        if (c2Entry != 0)
            r = t.c2WriteSfr(c2Entry, value);
        else if (const std::optional<std::uint8_t> copy = debugCopyOf(chip, sfr, item.page))
            r = t.writeDirectByte(*copy, value);
        else
            r = t.writeSfr(sfr, value, item.page);
    }
    return r;
}

AdapterStatus WriteBackRegisterFields(std::span<RegisterFieldWrite> items,
                                      const RegisterFieldChip &chip, RegisterFieldTarget &target)
{
    AdapterStatus last = adapter::status::Ok;
    for (RegisterFieldWrite &item : items) {
        if (!item.edited)
            continue;
        last = writeField(item, chip, target);
        // The failed field and those after it stay marked as edited, so another call sends them
        // again, while fields already written are not repeated.
        if (last < 0)
            return last;
        item.edited = false;
    }
    return last;
}

} // namespace qm::debug
