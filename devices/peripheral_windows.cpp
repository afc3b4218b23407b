/*
 * Works out, for a family and derivative, which peripheral windows to offer, which registers each
 * one shows, and set-up values for the other windows. The main path finds the chip's entry,
 * follows it to a run of titles, then shares out the chip's SFR names among those windows by
 * matching them against per-title naming rules. The tables are constant and no function keeps
 * state between calls, so calls need no particular order.
 */
#include "devices/peripheral_windows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <set>

namespace qm::devices {

namespace {

struct WindowTitleRow
{
    const char *title;
    const char *menuText;
};

struct WindowSetRow
{
    std::uint16_t first; // into kWindowTitles
    std::uint8_t count;
};

// One derivative range of a chip row; a row with several ranges has several of these.
struct ChipWindowRow
{
    std::uint8_t row;
    std::uint8_t family;
    std::uint8_t derivativeLow;
    std::uint8_t derivativeHigh;
    std::uint8_t set; // index into kWindowSets
    std::uint8_t further;
};

struct FurtherRun
{
    std::uint16_t first; // into kFurtherItems
    std::uint16_t count;
};

#include "peripheral_windows_rows.inc"

// Indexed by a window's position in its set, not by its title; the ids are not in ascending order,
// as 33177 sits fourth, so they cannot be computed from the first.
constexpr std::array<int, 25> kPeripheralCommands = {
    33159, 33157, 33158, 33177, 33160, 33161, 33162, 33163, 33164, 33165, 33166, 33167, 33168,
    33169, 33170, 33171, 33172, 33173, 33174, 33175, 33176, 33178, 33179, 33180, 33181};

// Which window of a set shows a register: exact names first, then the longest prefix.
struct WindowRule
{
    std::string_view title;
    std::initializer_list<std::string_view> exact;
    std::initializer_list<std::string_view> prefixes;
};

// Prefixes of different rules may overlap: in a set with both Flash and Cache, CCH0CN scores 4
// through CCH0 and 3 through CCH, so it goes to Flash.
const WindowRule kRules[] = {
    {"8051 Controller/Misc", {"ACC", "B", "PSW", "SP", "DPL", "DPH", "PCON", "RSTSRC"},
     {"SFRPAGE", "SFRPGCN", "SFRNEXT", "SFRLAST", "WDT"}},
    {"ADC0", {}, {"ADC0", "AMX0", "AD0", "REF0"}},
    {"ADC1", {"ADC1"}, {"ADC1", "AMX1"}},
    {"ADC2", {}, {"ADC2", "AMX2"}},
    {"Comparator 0", {}, {"CPT0"}},
    {"Comparator 1", {}, {"CPT1"}},
    {"Comparators", {}, {"CPT"}},
    {"DAC0", {}, {"DAC0"}},
    {"DAC1", {}, {"DAC1"}},
    {"DAC", {}, {"DAC"}},
    {"DMA0", {}, {"DMA0"}},
    {"DMA", {}, {"DMA"}},
    {"Flash", {"PSCTL"}, {"FL", "CCH0"}},
    {"Cache", {}, {"CCH"}},
    {"MAC", {}, {"MAC"}},
    {"CAN0", {}, {"CAN0"}},
    {"LIN Bus", {}, {"LIN"}},
    {"Interrupts", {"IE", "IP"}, {"EIE", "EIP", "IT01CF"}},
    {"Oscillators", {}, {"OSC", "CLKSEL", "CLKMUL", "PLL"}},
    {"PCA", {}, {"PCA"}},
    {"Ports", {}, {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "XBR", "PRT"}},
    {"SMBus", {}, {"SMB"}},
    {"SMBus0", {}, {"SMB0"}},
    {"SMBus1", {}, {"SMB1"}},
    {"SPI Bus", {}, {"SPI"}},
    {"Timers", {"TCON", "TMOD", "CKCON"}, {"TL", "TH", "TMR", "RCAP", "T2", "T4"}},
    {"UART", {"SCON", "SBUF"}, {"SCON", "SBUF", "SADDR", "SADEN"}},
    {"UART0", {"SCON0", "SBUF0"}, {"SCON0", "SBUF0", "SADDR0", "SADEN0"}},
    {"UART1", {"SCON1", "SBUF1"}, {"SCON1", "SBUF1"}},
    {"EMIF", {}, {"EMI"}},
    {"CRC", {}, {"CRC"}},
    {"CRC0", {}, {"CRC0"}},
    {"CRC1", {}, {"CRC1"}},
    {"IDAC", {}, {"IDA"}},
    {"Regulator", {}, {"REG"}},
    {"smaRTClock", {}, {"RTC"}},
};

const WindowRule *ruleFor(std::string_view title)
{
    for (const WindowRule &rule : kRules) {
        if (rule.title == title)
            return &rule;
    }
    return nullptr;
}

// How well a window's rule claims a register name: 0 not at all, higher is better.
std::size_t claim(const WindowRule *rule, std::string_view name)
{
    // A title without a rule claims nothing, so its window gets no SFR lines.
    if (!rule)
        return 0;
    for (std::string_view e : rule->exact) {
        // 1000 outranks every prefix score, since those are prefix lengths and the longest prefix
        // in the rules has 7 characters.
        if (e == name)
            return 1000;
    }
    std::size_t best = 0;
    for (std::string_view p : rule->prefixes) {
        if (name.substr(0, p.size()) == p)
            best = std::max(best, p.size());
    }
    return best;
}

struct NamedSfr
{
    std::string_view name;
    std::uint8_t address;
    std::uint16_t page;
};

// Picks one source of names: the paged list if it has entries, else the flat table, else the 8051
// core registers. The names are views that may point into storage, so the caller must keep storage
// alive while it uses the result.
std::vector<NamedSfr> namedSfrs(std::uint16_t family, std::uint8_t derivative,
                                CPagedSfrList &storage)
{
    std::vector<NamedSfr> out;
    const SfrNameTable *table = nullptr;
    selectSfrNameTable(family, derivative, table, storage);
    if (storage.count() > 0) {
        for (std::size_t i = 0; i < storage.count(); ++i) {
            const PagedSfrEntry *e = storage.GetAt(i);
            out.push_back({e->name, std::uint8_t(e->address), std::uint16_t(e->page)});
        }
    } else if (table) {
        // Slot i stands for address 0x80 + i, so slot 0x20 is 0xA0; null and empty slots are
        // skipped as addresses without a name.
        for (std::size_t i = 0; i < table->size(); ++i) {
            if ((*table)[i] && *(*table)[i])
                out.push_back({(*table)[i], std::uint8_t(0x80 + i), std::uint16_t(kEveryPage)});
        }
    } else {
        for (const SfrName &s : base8051SfrNames())
            out.push_back({s.name, s.address, std::uint16_t(kEveryPage)});
    }
    return out;
}

} // namespace

std::string registerLabel(std::string_view name)
{
    std::string label;
    for (char c : name)
        label += char(std::tolower(static_cast<unsigned char>(c)));
    // P0MDOUT becomes p0mdout plus 8 spaces, which lines up the equals signs; a name of 15 or more
    // characters gets no padding and pushes its sign to the right.
    if (label.size() < 15)
        label.append(15 - label.size(), ' ');
    return label + "= ";
}

std::span<const int> peripheralCommands()
{
    return kPeripheralCommands;
}

int peripheralCommand(std::size_t index)
{
    return index < kPeripheralCommands.size() ? kPeripheralCommands[index] : 0;
}

int usbFifoCount(std::uint16_t family)
{
    switch (family) {
    case 9: case 15: case 24: case 40: case 44: case 51:
        return 4;
    case 25: case 26:
        return 3;
    case 13:
        return 2;
    default:
        return 0;
    }
}

PeripheralSetup peripheralSetupFor(std::uint16_t family, std::uint8_t derivative)
{
    PeripheralSetup s;
    const bool bigFamily7 = family == 7 && ((derivative >= 0x48 && derivative <= 0x4F)
                                            || derivative == 0x6B || derivative == 0x6C);
    s.bankedCode = bigFamily7 || family == 32 || family == 42;
    s.codeAddressColumn = s.bankedCode ? 8 : 5;
    // Only family 45 loads several object files whose tables are worth keeping.
    s.symbolCache = family == 45;
    s.traceBanked = family == 7;
    if (family >= 5 && family <= 7)
        s.traceRecords = 123;
    s.cacheBanked = bigFamily7;
    // This range is wider than bigFamily7: derivatives 0x6D and 0x6E read the cache through SFR
    // 0xA3 on page 15 but keep unbanked code and cache windows.
    if (family == 7 && ((derivative >= 0x48 && derivative <= 0x4F)
                        || (derivative >= 0x6B && derivative <= 0x6E))) {
        s.cacheReadSfr = 0xA3;
        s.cacheReadPage = 15;
    } else if (family == 18) {
        s.cacheReadSfr = 0xD2;
        s.cacheReadPage = 15;
    }
    s.can0Window = family == 5 || (family == 6 && derivative >= 0x40 && derivative <= 0x43);
    if (family == 6) {
        s.dmaIndexSfr = 0xDD;
        s.dmaDataSfr = 0xDE;
        s.dmaPage = 3;
        s.adcCalIndexSfr = 0xBA;
        s.adcCalDataSfr = 0xBB;
        s.adcCalPage = 15;
    }
    return s;
}

DebugModePlan debugModePlan(bool debugModeOn, std::uint8_t sfrB9)
{
    constexpr int kModeOn = 33234, kModeOff = 33235;
    // With the mode on, bit 1 is cleared, so 0xFF gives 0xFD; otherwise it is set, and 0x00 gives
    // 0x02. The other seven bits are kept as read.
    if (debugModeOn)
        return {kModeOff, kModeOn, std::uint8_t(sfrB9 & ~0x02)};
    return {kModeOn, kModeOff, std::uint8_t(sfrB9 | 0x02)};
}

std::size_t windowSetCount()
{
    return std::size(kWindowSets);
}

std::size_t windowTitleCount()
{
    return std::size(kWindowTitles);
}

std::size_t chipWindowRowCount()
{
    // Several entries can share a row number, so the array size would count too many. The last
    // entry's number gives the count only while rows are numbered from 0 without gaps and the
    // highest comes last.
    return std::size_t(kChipWindowRows[std::size(kChipWindowRows) - 1].row) + 1;
}

int chipWindowRowMatches(std::uint16_t family, std::uint8_t derivative)
{
    // A set, so two ranges of one row that both hold the derivative count once.
    std::set<int> rows;
    for (const ChipWindowRow &r : kChipWindowRows) {
        if (r.family == family && derivative >= r.derivativeLow && derivative <= r.derivativeHigh)
            rows.insert(r.row);
    }
    return int(rows.size());
}

std::vector<std::string_view> windowSetTitles(int set)
{
    std::vector<std::string_view> out;
    // Set numbers are 1-based and the table is 0-based, so 0 must be refused here or the index
    // below would be -1.
    if (set < 1 || std::size_t(set) > std::size(kWindowSets))
        return out;
    const WindowSetRow &s = kWindowSets[set - 1];
    for (int i = 0; i < s.count; ++i)
        out.push_back(kWindowTitles[s.first + i].title);
    return out;
}

std::span<const FurtherItem> furtherItems(FurtherKind kind)
{
    // The enumerator's value is the row index, so the order of FurtherKind and of kFurtherRuns
    // must change together.
    const FurtherRun &run = kFurtherRuns[std::size_t(kind)];
    return std::span<const FurtherItem>(kFurtherItems).subspan(run.first, run.count);
}

std::uint8_t furtherWindowsOf(std::uint16_t family, std::uint8_t derivative)
{
    for (const ChipWindowRow &r : kChipWindowRows) {
        if (r.family == family && derivative >= r.derivativeLow && derivative <= r.derivativeHigh)
            return r.further;
    }
    // Zero also comes back for a listed chip with no further windows, so it does not tell an
    // unlisted chip apart.
    return 0;
}

std::optional<PeripheralWindowSet> peripheralWindowsFor(std::uint16_t family,
                                                        std::uint8_t derivative)
{
    const ChipWindowRow *hit = nullptr;
    for (const ChipWindowRow &r : kChipWindowRows) {
        if (r.family == family && derivative >= r.derivativeLow && derivative <= r.derivativeHigh) {
            hit = &r;
            break;
        }
    }
    if (!hit)
        return std::nullopt;

    PeripheralWindowSet out;
    out.set = hit->set + 1;
    out.row = hit->row;
    out.further = hit->further;
    out.usbFifoCount = (hit->further & UsbWindows) ? usbFifoCount(family) : 0;
    const WindowSetRow &set = kWindowSets[hit->set];
    std::vector<const WindowRule *> rules;
    for (int i = 0; i < set.count; ++i) {
        const WindowTitleRow &t = kWindowTitles[set.first + i];
        PeripheralWindowDef def;
        def.title = t.title;
        def.menuText = t.menuText;
        def.command = peripheralCommand(std::size_t(i));
        out.windows.push_back(std::move(def));
        // Pushed even when null, so that rules[w] and out.windows[w] keep describing the same
        // window.
        rules.push_back(ruleFor(t.title));
    }
    // The core window shows the program counter first, on every chip.
    if (!out.windows.empty() && out.windows[0].title == "8051 Controller/Misc") {
        RegisterDescriptor pc;
        pc.label = std::string(kPcLabel);
        pc.width = 16;
        pc.access = RegisterDescriptor::Access::ProgramCounter;
        out.windows[0].registers.push_back(std::move(pc));
    }
    CPagedSfrList storage;
    // Runs after the program counter line is in place, so SFR lines are appended below it, in the
    // order of the name source.
    for (const NamedSfr &sfr : namedSfrs(family, derivative, storage)) {
        std::size_t best = 0, at = 0;
        for (std::size_t w = 0; w < rules.size(); ++w) {
            const std::size_t c = claim(rules[w], sfr.name);
            // Strictly greater, so on equal scores the earlier window of the set keeps the
            // register, and a register lands in at most one window.
            if (c > best) {
                best = c;
                at = w;
            }
        }
        // A register that no window of this set claims is left out; without this test it would
        // land in window 0, where at still points.
        if (best == 0)
            continue;
        RegisterDescriptor d;
        d.address = sfr.address;
        d.page = sfr.page;
        d.label = registerLabel(sfr.name);
        out.windows[at].registers.push_back(std::move(d));
    }
    return out;
}

} // namespace qm::devices
