/*
 * Sets up two memory windows and two register windows from fixed tables, and moves the register
 * blocks between XDATA and the screen. A read fetches a whole block into m_images, where an item's
 * offset is its index; a write sends only the bytes of edited items, at base plus offset.
 */
#include "velk_windows.h"

#include "adapter/status_codes.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"

#include <initializer_list>

namespace qm::views {

namespace {

// An item: its width and the byte offsets in its block of value bits 0-7, 8-15, ...
struct VelkItem
{
    const char *label;
    std::uint8_t type; // 0 8-bit, 1 16-bit, 2 32-bit
    std::array<std::uint8_t, 4> offsets;
};

struct VelkRegisterWindow
{
    const char *caption;
    std::uint32_t base;
    // Must be greater than the highest offset among the items, or that item would show a byte the
    // read never fetched: the second table reaches 0x0D, so it needs 14 bytes.
    std::uint32_t size;
    std::initializer_list<VelkItem> items;
};

// Multi-byte values are stored most significant byte first.
const VelkRegisterWindow kRegisterWindows[2] = {
    {"XREG Registers", 0x4000, 39,
     {{"blposc_trim      = ", 0, {0x02}}, {"lfc_Count        = ", 2, {0x0B, 0x0A, 0x09, 0x08}},
      {"wpa_cap          = ", 1, {0x0D, 0x0C}}, {"bpa_trim         = ", 0, {0x12}},
      {"bxo_ctrl         = ", 0, {0x16}}, {"bport_tst        = ", 0, {0x17}},
      {"brev_id          = ", 0, {0x25}}}},
    {"System Variables", 0x11F2, 14,
     {{"wboot_dpramtrimbeg = ", 1, {0x02, 0x01}}, {"wboot_nvmuserbeg   = ", 1, {0x04, 0x03}},
      {"wboot_nvmcopyaddr  = ", 1, {0x0C, 0x0B}}, {"bboot_bootstat     = ", 0, {0x0D}}}},
};

constexpr int kRegisterBarBase = 63420;

} // namespace

VelkWindows::VelkWindows(QMainWindow &frame, TargetMemory &memory)
    : SpecialMemoryWindows(memory)
{
    addMemoryWindow(frame, 0, {kMtpBarId, "abMTP_RDATA", "abMTP_RDATA[]:", 2, 1, 2, 16, 54});
    addMemoryWindow(frame, 1,
                    {kNvmBarId, "abXREG_NVM_PACK", "abXREG_NVM_PACK:", 2, 1, 2, 11, 52});
    for (int i = 0; i < 2; ++i) {
        const VelkRegisterWindow &def = kRegisterWindows[i];
        std::vector<RegisterDescriptor> items;
        for (const VelkItem &item : def.items) {
            RegisterDescriptor d;
            d.label = item.label;
            d.addresses = item.offsets;
            d.type = item.type;
            // Two hex digits per byte, in both the mask and the format: type 1 gives four, so
            // 0x1A2 appears as 01A2.
            d.maskPart = item.type == 0 ? "HH" : item.type == 1 ? "HHHH" : "HHHHHHHH";
            d.format = item.type == 0 ? "%0.2X" : item.type == 1 ? "%0.4X" : "%0.8X";
            items.push_back(d);
        }
        addRegisterWindow(frame, kRegisterBarBase + i, def.caption, items);
    }
    dockHidden(frame);
}

std::int32_t VelkWindows::readRegisterWindow(int index)
{
    if (!m_target)
        return adapter::status::NotConnected;
    const VelkRegisterWindow &def = kRegisterWindows[index];
    std::array<std::uint8_t, 256> &image = m_images[std::size_t(index)];
    // On failure the window is not touched: it keeps its values and its read-only state.
    const std::int32_t s = m_target->readXdata(image.data(), def.base, def.size);
    if (s < 0)
        return s;
    PeriphWnd *w = m_registers[std::size_t(index)];
    w->SetReadOnly(false);
    w->UpdateFromSfrImage(image);
    return s;
}

std::vector<int> VelkWindows::visibleWindows() const
{
    std::vector<int> shown = shownRegisters();
    // Memory windows are numbered after the two register windows, so k = 1 is reported as 3.
    for (int k : shownMemories())
        shown.push_back(2 + k);
    return shown;
}

// Needs a bound target and a valid index, as neither is tested here. The first failed byte ends
// the whole write-back, and later items keep their marks.
std::int32_t VelkWindows::writeRegisterItems(int index)
{
    const VelkRegisterWindow &def = kRegisterWindows[index];
    std::array<std::uint8_t, 256> &image = m_images[std::size_t(index)];
    std::int32_t result = 0;
    for (RegisterItem &item : m_registers[std::size_t(index)]->GetItemList()) {
        if (!item.edited)
            continue;
        // Most significant byte first: offsets 3, 2, 1, 0 of a 32-bit item, 1, 0 of a 16-bit.
        const int bytes = item.width == 32 ? 4 : item.width == 16 ? 2 : item.width == 8 ? 1 : 0;
        // With offsets 0B, 0A, 09, 08 at base 0x4000, the value 0x12345678 goes out as 0x12 to
        // 0x4008, 0x34 to 0x4009, 0x56 to 0x400A and 0x78 to 0x400B.
        for (int k = bytes - 1; k >= 0 && result >= 0; --k) {
            const std::uint8_t offset = item.addresses[std::size_t(k)];
            image[offset] = std::uint8_t(item.value >> (8 * k));
            result = m_target->writeXdata(&image[offset], def.base + offset, 1);
        }
        // The mark stays until the bytes are written, so the next write-back sends them.
        if (result < 0)
            return result;
        item.edited = false;
    }
    return result;
}

std::int32_t VelkWindows::WriteBackVelkWindows()
{
    return writeBackShown(m_target.get(), MarksOnFailure::Kept);
}

} // namespace qm::views
