#include "velk_windows.h"

#include "adapter/status_codes.h"
#include "views/bound_memory_window.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"

#include <QMainWindow>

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

MemWnd *createArrayWindow(QMainWindow &frame, int barId, const char *caption, const char *title,
                          std::uint32_t end, std::uint8_t readSpace)
{
    auto *w = new MemWnd(barId, QObject::tr(caption), &frame);
    w->SetTitle(title);
    w->SetAddressDigits(2);
    w->SetCellWidth(1);
    w->SetDigitsPerCell(2);
    w->SetStartAddress(0);
    w->SetEndAddress(end);
    w->SetReadSpace(readSpace);
    w->SetWriteSpace(std::uint8_t(readSpace + 1));
    w->SetPageCache(64, 1024);
    w->SetWindowId(barId);
    w->SetReadOnly(true);
    w->SetDockable(true);
    // Bound only while shown, so a hidden grid never reads the target.
    w->setTargetMemory(nullptr);
    return w;
}

} // namespace

VelkWindows::VelkWindows(QMainWindow &frame, TargetMemory &memory)
    : m_targetMemory(memory)
{
    m_memory[0] = createArrayWindow(frame, kMtpBarId, "abMTP_RDATA", "abMTP_RDATA[]:", 16, 54);
    m_memory[1] = createArrayWindow(frame, kNvmBarId, "abXREG_NVM_PACK", "abXREG_NVM_PACK:", 11,
                                    52);
    for (int i = 0; i < 2; ++i) {
        const VelkRegisterWindow &def = kRegisterWindows[i];
        auto *w = new PeriphWnd(kRegisterBarBase + i, QObject::tr(def.caption), 150, &frame);
        for (const VelkItem &item : def.items) {
            RegisterDescriptor d;
            d.label = item.label;
            d.addresses = item.offsets;
            d.type = item.type;
            d.maskPart = item.type == 0 ? "HH" : item.type == 1 ? "HHHH" : "HHHHHHHH";
            d.format = item.type == 0 ? "%0.2X" : item.type == 1 ? "%0.4X" : "%0.8X";
            w->AddRegisterItem(d);
        }
        w->CollectSfrPages();
        w->RecalcLayout();
        w->SetReadOnly(true);
        m_registers[std::size_t(i)] = w;
    }
    for (MemWnd *w : m_memory) {
        frame.addDockWidget(Qt::RightDockWidgetArea, w);
        w->hide();
    }
    for (PeriphWnd *w : m_registers) {
        frame.addDockWidget(Qt::RightDockWidgetArea, w);
        w->hide();
    }
}

void VelkWindows::toggleMemoryWindow(int array, bool busy)
{
    toggleBoundMemoryWindow(*m_memory[std::size_t(array)], m_targetMemory, busy);
}

std::int32_t VelkWindows::readRegisterWindow(int index)
{
    if (!m_target)
        return adapter::status::NotConnected;
    const VelkRegisterWindow &def = kRegisterWindows[index];
    std::array<std::uint8_t, 256> &image = m_images[std::size_t(index)];
    const std::int32_t s = m_target->readXdata(image.data(), def.base, def.size);
    if (s < 0)
        return s;
    PeriphWnd *w = m_registers[std::size_t(index)];
    w->SetReadOnly(false);
    w->UpdateFromSfrImage(image);
    return s;
}

void VelkWindows::toggleRegisterWindow(int index, bool busy)
{
    PeriphWnd *w = m_registers[std::size_t(index)];
    if (!busy && !w->isVisible())
        readRegisterWindow(index);
    w->setVisible(!w->isVisible());
}

std::vector<int> VelkWindows::visibleWindows() const
{
    std::vector<int> shown;
    for (int i = 0; i < 2; ++i) {
        if (m_registers[std::size_t(i)]->isVisible())
            shown.push_back(i);
    }
    for (int i = 0; i < 2; ++i) {
        if (m_memory[std::size_t(i)]->isVisible())
            shown.push_back(2 + i);
    }
    return shown;
}

std::int32_t VelkWindows::RefreshVelkWindows()
{
    std::int32_t s = 0;
    for (MemWnd *w : m_memory) {
        if ((s = refreshShownMemoryWindow(*w)) < 0)
            return s;
    }
    for (int i = 0; i < 2; ++i) {
        if (!m_registers[std::size_t(i)]->isVisible())
            continue;
        if ((s = readRegisterWindow(i)) < 0)
            return s;
    }
    return s;
}

std::int32_t VelkWindows::writeItems(int index)
{
    const VelkRegisterWindow &def = kRegisterWindows[index];
    std::array<std::uint8_t, 256> &image = m_images[std::size_t(index)];
    std::int32_t result = 0;
    for (RegisterItem &item : m_registers[std::size_t(index)]->GetItemList()) {
        if (!item.edited)
            continue;
        // Most significant byte first: offsets 3, 2, 1, 0 of a 32-bit item, 1, 0 of a 16-bit.
        const int bytes = item.width == 32 ? 4 : item.width == 16 ? 2 : item.width == 8 ? 1 : 0;
        for (int k = bytes - 1; k >= 0 && result >= 0; --k) {
            const std::uint8_t offset = item.addresses[std::size_t(k)];
            image[offset] = std::uint8_t(item.value >> (8 * k));
            result = m_target->writeXdata(&image[offset], def.base + offset, 1);
        }
        item.edited = false;
        if (result < 0)
            return result;
    }
    return result;
}

std::int32_t VelkWindows::WriteBackVelkWindows()
{
    if (!m_target)
        return adapter::status::NotConnected;
    for (int array = 0; array < 2; ++array) {
        MemWnd *w = m_memory[std::size_t(array)];
        if (!w->isVisible() || !m_target->arrayModified(array))
            continue;
        // A failure leaves the window read-only until the next refresh.
        w->SetReadOnly(true);
        if (const std::int32_t s = m_target->writeBackArray(array); s < 0)
            return s;
        w->SetReadOnly(false);
    }
    for (int i = 0; i < 2; ++i) {
        PeriphWnd *w = m_registers[std::size_t(i)];
        if (!w->isVisible())
            continue;
        w->SetReadOnly(true);
        if (w->IsModified()) {
            const std::int32_t s = writeItems(i);
            if (s < 0)
                return s;
            w->ClearModified();
        }
        w->SetReadOnly(false);
    }
    return 0;
}

void VelkWindows::SetVelkWindowsFont(const QFont &font)
{
    for (MemWnd *w : m_memory)
        w->SetFont(font);
    for (PeriphWnd *w : m_registers)
        w->SetFont(font);
}

void VelkWindows::SetVelkShowAscii(bool on)
{
    for (MemWnd *w : m_memory)
        w->SetShowAscii(on);
}

} // namespace qm::views
