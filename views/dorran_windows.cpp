/*
 * Shows a DSP's registers and two word memories in dock windows and sends edited registers back.
 * One table says which registers each window reads and how they pair into 8-bit and 16-bit items;
 * the constructor turns it into window descriptions. A read goes from the target into
 * m_registerImage, where the bytes of each pair change places, and on to the window. A write takes
 * the edited items and stores them back in the register file's own order. The passes over the
 * shown windows are the base class's, which readRegisterWindow and writeRegisterItems override for
 * the registers.
 */
#include "dorran_windows.h"

#include "adapter/status_codes.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"

#include <initializer_list>
#include <utility>

namespace qm::views {

namespace {

// A register item: the register-image positions of value bits 0-7 and (16-bit) 8-15.
struct DspItem
{
    const char *label;
    int low;
    // -1 marks an 8-bit item; 0 could not, because it is itself a register position.
    int high = -1;
};

// A run of consecutive registers fetched in one call: {81, 36} covers 81 to 116. Both positions of
// each item have to lie in its window's runs, or the item would show stale bytes.
struct DspRange
{
    std::uint8_t first;
    std::uint8_t count;
};

struct DspWindow
{
    const char *caption;
    // An initializer_list does not own its elements. These stay valid because the table is a
    // namespace-scope object initialized from braces; a DspWindow assigned its lists inside a
    // function would be left pointing at dead storage.
    std::initializer_list<DspRange> registers;
    std::initializer_list<DspItem> items;
};

// The register file keeps a 16-bit register's low byte at its lower number; the items take
// bits 0-7 from the higher position, so each read swaps the pair in the image.
const DspWindow kWindows[DorranWindows::kRegisterWindowCount] = {
    {"DSP Registers", {{0, 7}, {54, 1}},
     {{"pc           = ", 6, 5}, {"dsp ctrl     = ", 0}, {"dsp status   = ", 1},
      {"fe ctrl      = ", 2}, {"dac r ctrl   = ", 3}, {"dac l ctrl   = ", 4},
      {"fe gain ctrl = ", 54}}},
    {"R Registers", {{7, 8}},
     {{"r0 = ", 8, 7}, {"r1 = ", 10, 9}, {"r2 = ", 12, 11}, {"r3 = ", 14, 13}}},
    {"P Registers", {{15, 8}},
     {{"p0 = ", 16, 15}, {"p1 = ", 18, 17}, {"p2 = ", 20, 19}, {"p3 = ", 22, 21}}},
    {"M Registers", {{23, 8}},
     {{"m0 = ", 24, 23}, {"m1 = ", 26, 25}, {"m2 = ", 28, 27}, {"m3 = ", 30, 29}}},
    {"N Registers", {{31, 8}},
     {{"n0 = ", 32, 31}, {"n1 = ", 34, 33}, {"n2 = ", 36, 35}, {"n3 = ", 38, 37}}},
    {"A Registers", {{39, 4}}, {{"a0 = ", 40, 39}, {"a1 = ", 42, 41}}},
    {"BP Registers", {{43, 8}},
     {{"bp0 = ", 44, 43}, {"bp1 = ", 46, 45}, {"bp2 = ", 48, 47}, {"bp3 = ", 50, 49}}},
    {"DSS Registers", {{51, 15}},
     {{"lc      = ", 52, 51}, {"alustat = ", 53}, {"dsscn   = ", 55}, {"dssad1  = ", 57, 56},
      {"dssad2  = ", 59, 58}, {"dssad3  = ", 61, 60}, {"dssl    = ", 62},
      {"dssm    = ", 64, 63}, {"dssh    = ", 65}}},
    {"Cordic Registers", {{66, 8}},
     {{"config   = ", 67, 66}, {"launch   = ", 69, 68}, {"result   = ", 71, 70},
      {"rotAngle = ", 73, 72}}},
    {"HWTXA Registers", {{74, 7}},
     {{"pulse shape l = ", 74}, {"pulse shape m = ", 75}, {"pulse shape h = ", 76},
      {"zone 1 ad     = ", 78, 77}, {"zone 2 ad     = ", 80, 79}}},
    {"ADC Registers", {{81, 36}},
     {{"buf zone base ad    = ", 82, 81}, {"buf zone size       = ", 83},
      {"agc zone base ad    = ", 85, 84}, {"offset zone base ad = ", 87, 86},
      {"phase zone base ad  = ", 89, 88}, {"current agc         = ", 91, 90},
      {"current offset i q  = ", 93, 92}, {"current phase       = ", 96},
      {"current active zone = ", 97}, {"adc ctrl i          = ", 98},
      {"adc ctrl q          = ", 99}, {"adc value i         = ", 101, 100},
      {"adc value q         = ", 103, 102}, {"adc cal source      = ", 104},
      {"agc write ad        = ", 106, 105}, {"offset i q write ad = ", 108, 107},
      {"phase write ad      = ", 112, 111}, {"sym offset write ad = ", 114, 113},
      {"dsp status write ad = ", 116, 115}}},
};

// Row i of the table gets bar id 63400 + i, so the eleven windows take 63400 to 63410 and moving a
// row changes its window's id.
constexpr int kRegisterBarBase = 63400;

} // namespace

DorranWindows::DorranWindows(QMainWindow &frame, TargetMemory &memory)
    : SpecialMemoryWindows(memory)
{
    // One DSP word per cell: four digits, addressed and written by word.
    addMemoryWindow(frame, 0, {kXmemBarId, "Dorran XMEM", "Dorran XMEM:", 3, 2, 4, 1024, 48});
    addMemoryWindow(frame, 1, {kYmemBarId, "Dorran YMEM", "Dorran YMEM:", 3, 2, 4, 1024, 50});
    // The windows are added in table order, because readRegisterWindow uses one index for both
    // kWindows and m_registers.
    for (int i = 0; i < kRegisterWindowCount; ++i) {
        const DspWindow &def = kWindows[i];
        std::vector<RegisterDescriptor> items;
        for (const DspItem &item : def.items) {
            RegisterDescriptor d;
            d.label = item.label;
            // "pc" gives {6, 5, 0, 0} with four hex digits, "dsp ctrl" {0, 0, 0, 0} with two. A
            // missing high position is passed as 0, since -1 would turn into 255 in a byte.
            d.addresses = {std::uint8_t(item.low), std::uint8_t(item.high < 0 ? 0 : item.high),
                           0, 0};
            d.type = item.high < 0 ? 0 : 1;
            d.maskPart = item.high < 0 ? "HH" : "HHHH";
            d.format = item.high < 0 ? "%0.2X" : "%0.4X";
            items.push_back(d);
        }
        addRegisterWindow(frame, kRegisterBarBase + i, def.caption, items);
    }
    dockHidden(frame);
}

DorranWindows::~DorranWindows() = default;

std::int32_t DorranWindows::readRegisterWindow(int index)
{
    if (!m_target)
        return adapter::status::NotConnected;
    const DspWindow &def = kWindows[index];
    for (const DspRange &r : def.registers) {
        // Each run lands at its own register number, so a register's position in the image is also
        // its address on the target. A failing run ends the read before the window is updated.
        const std::int32_t s = m_target->readRegisters(&m_registerImage[r.first], r.first,
                                                       r.count);
        if (s < 0)
            return s;
    }
    // With pc at 0x1234 the read leaves 0x34 at 5 and 0x12 at 6; after the swap position 6, the
    // item's low one, holds 0x34. This must happen once per read, as a second swap would undo it.
    for (const DspItem &item : def.items) {
        if (item.high >= 0)
            std::swap(m_registerImage[std::size_t(item.low)],
                      m_registerImage[std::size_t(item.high)]);
    }
    PeriphWnd *w = m_registers[std::size_t(index)];
    // Editing is opened only after a full read, so the user starts from values the target has just
    // delivered.
    w->SetReadOnly(false);
    w->UpdateFromSfrImage(m_registerImage);
    return 0;
}

std::vector<int> DorranWindows::visibleWindows() const
{
    std::vector<int> shown = shownMemories();
    // Numbers 0 and 1 belong to the two memories, so register window 3 is reported as 5.
    for (int i : shownRegisters())
        shown.push_back(2 + i);
    return shown;
}

// Writes the edited items of one window, one register per call, and stops at the first failure. A
// target has to be bound.
std::int32_t DorranWindows::writeRegisterItems(int index)
{
    std::int32_t result = 0;
    for (RegisterItem &item : m_registers[std::size_t(index)]->GetItemList()) {
        if (!item.edited)
            continue;
        const std::uint8_t low = item.addresses[0];
        const std::uint8_t high = item.addresses[1];
        if (item.width == 8) {
            m_registerImage[low] = std::uint8_t(item.value);
            result = m_target->writeRegisters(&m_registerImage[low], low, 1);
        } else if (item.width == 16) {
            // The bytes go out in the register file's order, the reverse of the swapped image: pc
            // = 0x1234 sends 0x12 to register 6, then 0x34 to register 5. The image keeps that
            // order for this pair until the next read.
            m_registerImage[low] = std::uint8_t(item.value >> 8);
            result = m_target->writeRegisters(&m_registerImage[low], low, 1);
            if (result >= 0) {
                m_registerImage[high] = std::uint8_t(item.value);
                result = m_target->writeRegisters(&m_registerImage[high], high, 1);
            }
        }
        // The mark goes whether or not the write succeeded, so a failed item is not sent again
        // unless it is edited anew.
        item.edited = false;
        if (result < 0)
            return result;
    }
    return result;
}

std::int32_t DorranWindows::WriteBackDorranWindows()
{
    return writeBackShown(m_target.get(), MarksOnFailure::Cleared);
}

} // namespace qm::views
