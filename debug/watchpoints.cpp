/*
 * Holds up to four data watchpoints and turns them into the register values of the debug logic's
 * comparators. Adding one fixes the address its comparator watches, which may be a debug copy
 * instead of the address the user named. Programming fills the shadow bytes from the list, then
 * sends them to the target in blocks; the position in the list is the comparator number. Matching
 * after a halt goes by the user's address and the program's values instead.
 */
#include "watchpoints.h"

#include "platform/message_box.h"

namespace qm::debug {

namespace st = adapter::status;

// The context, device and state are kept by reference and must outlive the list; the copies are
// taken by value.
WatchpointList::WatchpointList(WatchpointContext &context,
                               const devices::TargetDeviceRecord &device,
                               const devices::DeviceState &state, WatchCopyEntries copies)
    : m_context(context)
    , m_device(device)
    , m_state(state)
    , m_copies(copies)
{ }

WatchpointList::~WatchpointList()
{
    DeleteAllWatchpoints();
}

uint8_t WatchpointList::slotBase(int n) const
{
    const devices::HaltRegisterMap &m = map();
    const uint8_t slots[4] = {m.watchSlot0, m.watchSlot1, m.watchSlot2, m.watchSlot3};
    return slots[n & 3];
}

// Gives the address of the debug copy for a register that is saved while halted, else the address
// itself. A zero entry in m_copies or savedSfr8F means there is no such copy, so the register is
// watched in place.
uint32_t WatchpointList::mapAddress(uint32_t kind, uint32_t a, uint32_t page) const
{
    if (kind == 1) {
        if (a == 0)
            return map().r0;
        if (a == 1)
            return map().r1;
        if (a == 2 && map().r2 != 2)
            return map().r2;
        return a;
    }
    switch (a) {
    case 0x82:
        return map().dptr;
    case 0x83:
        return uint32_t(map().dptr + 1);
    case 0xD0:
        return map().psw;
    case 0xE0:
        return map().acc;
    // On the paged families the saved copy stands for page 0 alone; the same address on another
    // page is watched directly.
    case 0x8F:
        if (map().savedSfr8F && (!pagedFamily() || page == 0))
            return map().savedSfr8F;
        return a;
    case 0x84:
        return family() == 42 && m_copies.e10 ? m_copies.e10 : a;
    case 0xA9:
        return m_copies.e4 ? m_copies.e4 : a;
    // Family 32 falls through and shares the copy used for 0xB1; in other families 0xF5 is watched
    // in place.
    case 0xF5:
        if (family() != 32)
            return a;
        [[fallthrough]];
    case 0xB1:
        return m_copies.e10 ? m_copies.e10 : a;
    default:
        return a;
    }
}

bool WatchpointList::AddWatchpoint(uint32_t kind, uint32_t address, uint32_t page,
                                   uint32_t compareOp, uint32_t value, uint32_t mask,
                                   uint32_t all, uint32_t slot)
{
    if (m_count >= MaxWatchpoints) {
        platform::ShowMessage("Maximum number of watchpoints reached.\r\nNo more may be added.");
        return false;
    }
    auto node = std::make_unique<WatchpointNode>();
    node->kind = kind;
    node->address = address;
    node->page = page;
    node->compareOp = compareOp;
    node->value = value;
    node->mask = mask;
    node->all = all;
    node->slot = slot;
    // The mapping is worked out once, from the halt map as it stands when the watchpoint is added.
    node->comparatorAddress = mapAddress(kind, address, page);
    // An SFR has kind 0, so the flag ends up 1 just for a data-RAM address that was not mapped.
    node->spaceFlag = node->comparatorAddress == address ? kind : 0;
    // New nodes go to the end, which keeps the comparator numbers of the earlier ones.
    std::unique_ptr<WatchpointNode> *tail = &m_first;
    while (*tail)
        tail = &(*tail)->next;
    *tail = std::move(node);
    ++m_count;
    return true;
}

void WatchpointList::DeleteAllWatchpoints()
{
    // Each step detaches the rest of the list before the old head is freed, so destruction does
    // not recurse along the chain.
    while (m_first)
        m_first = std::move(m_first->next);
    m_count = 0;
}

// The count sits in different bits by version. For two watchpoints, a version above 4 gives 0x22
// for "all" and 0x20 for "any"; an older one gives 0x20 and 0x14. The older "any" form needs a
// count of at least 1.
uint8_t WatchpointList::controlByte(int c, bool all, uint8_t dsrVersion)
{
    if (dsrVersion > 4)
        return uint8_t(all ? (c << 4) | 2 : c << 4);
    return uint8_t(all ? c << 4 : ((c - 1) << 2) | 0x10);
}

// Sets the SFR page for comparator n through the pointer at 0xC6 and the port at 0xC7, at index
// 0x7C + n. The trace memory is read through the same pair, so the pointer's old value is put back
// afterwards. Unpaged families and page 256 need no access and succeed at once.
AdapterStatus WatchpointList::SelectWatchpointPage(int n, uint32_t page)
{
    if (!pagedFamily() || page == 256)
        return st::Ok;
    constexpr uint16_t DebugPage = 255;
    uint8_t saved = 0;
    AdapterStatus r = m_context.readSfr(0xC6, DebugPage, saved);
    if (r == st::Ok)
        r = m_context.writeSfr(0xC6, DebugPage, uint8_t(0x7C + n));
    if (r == st::Ok)
        r = m_context.writeSfr(0xC7, DebugPage, uint8_t(page));
    if (r == st::Ok)
        r = m_context.writeSfr(0xC6, DebugPage, saved);
    return r;
}

AdapterStatus WatchpointList::ProgramWatchpoints()
{
    if (!m_first) {
        m_enabled = false;
        ClearWatchpointSlots();
        return st::Ok;
    }
    uint8_t enable = 0;
    int n = 0;
    for (const WatchpointNode *w = m_first.get(); w && n < MaxWatchpoints;
         w = w->next.get(), ++n) {
        // A slot is three bytes: mask, value, then address. They go into the shadow here and reach
        // the target with the block write below.
        const uint8_t base = slotBase(n);
        m_context.shadow(uint8_t(base + 2)) = uint8_t(w->comparatorAddress);
        m_context.shadow(uint8_t(base + 1)) = uint8_t(w->value);
        m_context.shadow(base) = uint8_t(w->mask);
        const AdapterStatus r = SelectWatchpointPage(n, w->page);
        if (r < 0)
            return r;
        // The high four bits mark comparators on SFRs or debug copies, the low four those that
        // test for "not equal". Comparator 1 with both gives 0x20 | 0x02 = 0x22.
        if (w->spaceFlag == 0)
            enable = uint8_t(enable | 0x10 << n);
        if (w->compareOp == 1)
            enable = uint8_t(enable | 1 << n);
    }
    // The first node's "all" choice counts for the whole list; n is now the number of watchpoints.
    m_context.shadow(map().watchEnable1) = controlByte(n, m_first->all != 0, m_device.dsrVersion);
    m_context.shadow(map().watchEnable0) = enable;
    // Four slots of three bytes go out in one write from slot 3, so the halt map must place them
    // side by side with slot 3 lowest. The two control bytes follow once the comparators are set.
    AdapterStatus r = m_context.writeShadow(blockStart(), 12);
    if (r < 0)
        return r;
    r = m_context.writeShadow(map().watchEnable1, 1);
    if (r < 0)
        return r;
    return m_context.writeShadow(map().watchEnable0, 1);
}

// The status is returned as well as shown, so the caller can still stop on a failure.
AdapterStatus WatchpointList::ProgramWatchpointsOrWarn()
{
    const AdapterStatus r = ProgramWatchpoints();
    if (r < 0)
        platform::ShowWarning("Failed setting watchpoint registers.\n" + adapter::GetErrorText(r));
    return r;
}

void WatchpointList::ClearWatchpointSlots()
{
    if (!m_first)
        return;
    uint8_t &enable = m_context.shadow(map().watchEnable0);
    for (int n = 0; n < MaxWatchpoints; ++n) {
        const uint8_t base = slotBase(n);
        for (int k = 0; k < 3; ++k)
            m_context.shadow(uint8_t(base + k)) = 0;
        // Both bits of comparator n go: 0x10 << n for the address space and 1 << n for "not
        // equal".
        enable = uint8_t(enable & ~(0x10 << n) & ~(1 << n));
    }
    // Zeroed comparators with a zero mask match anything: disarm them too, or a later Go with
    // watchpoints off would halt at once.
    uint8_t &control = m_context.shadow(map().watchEnable1);
    control = uint8_t(control & 0x7F);
    // Without a connection the cleared values stay in the shadow alone.
    if (!m_context.connected())
        return;
    if (m_context.writeShadow(blockStart(), 12) < 0)
        return;
    if (m_context.writeShadow(map().watchEnable0, 1) < 0)
        return;
    m_context.writeShadow(map().watchEnable1, 1);
}

// Requests past the fourth are refused by AddWatchpoint, with its message for each one.
void WatchpointList::ReplaceWatchpoints(std::span<const WatchpointRequest> requests,
                                        bool enabled)
{
    DeleteAllWatchpoints();
    for (const WatchpointRequest &w : requests)
        AddWatchpoint(w.kind, w.address, w.page, w.compareOp, w.value, w.mask, w.all, w.slot);
    m_enabled = enabled;
}

bool WatchpointList::IsWatchpointMatched(const WatchpointNode &node) const
{
    uint8_t value = 0;
    // The address the user named is read here, not the comparator's, because these reads give the
    // program's values.
    if (node.kind == 0) {
        m_context.snapshotSfr(uint8_t(node.address), uint16_t(node.page), value);
    } else if (node.address > 2) {
        if (m_context.readData(uint8_t(node.address), 1, &value) < 0)
            return false;
    } else {
        uint8_t four[4] = {};
        if (m_context.readData(0, 4, four) < 0)
            return false;
        value = four[node.address];
    }
    // Bits outside the mask do not count: with mask 0x0F, 0x35 equals 0xA5. A zero mask makes
    // "equal" match any value and "not equal" none.
    const uint8_t mask = uint8_t(node.mask);
    const bool equal = (value & mask) == (uint8_t(node.value) & mask);
    return node.compareOp == 1 ? !equal : equal;
}

} // namespace qm::debug
