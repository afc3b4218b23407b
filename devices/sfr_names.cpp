/*
 * Turns special function register addresses of 8051-type microcontrollers into register names,
 * chosen by family and derivative code. Families without pages use 128-slot tables built at
 * compile time, while families 5, 6 and 7 use lists keyed by address and page, because one address
 * can hold a different register on each page. selectSfrNameTable is the entry point that picks
 * between them: it resets both outputs, then either points the caller at a constant table or fills
 * the caller's list. The other accessors hand out the same constant data directly, without
 * touching a list. Only a CPagedSfrList holds data that changes at run time, and it belongs to the
 * caller.
 */
#include "devices/sfr_names.h"

#include "devices/id_sets.h"

#include <algorithm>

namespace qm::devices {

namespace {

// Each static table is the core names plus the family's own, composed at compile time; a name
// given twice for one address fails the build.

// The registers every static table names at the same address.
constexpr SfrName kCoreNames[] = {
    {0x80, "P0"}, {0x81, "SP"}, {0x82, "DPL"}, {0x83, "DPH"}, {0x87, "PCON"},
    {0x88, "TCON"}, {0x89, "TMOD"}, {0x8A, "TL0"}, {0x8B, "TL1"}, {0x8C, "TH0"},
    {0x8D, "TH1"}, {0x8E, "CKCON"}, {0x8F, "PSCTL"}, {0xA8, "IE"}, {0xB2, "OSCICN"},
    {0xB8, "IP"}, {0xD0, "PSW"}, {0xE0, "ACC"}, {0xE6, "EIE1"}, {0xEF, "RSTSRC"},
    {0xF0, "B"}, {0xF6, "EIP1"},
};

// Families 0, 1 and 2: 99 names with the core.
constexpr SfrName kNamesA[] = {
    {0x90, "P1"}, {0x91, "TMR3CN"}, {0x92, "TMR3RLL"}, {0x93, "TMR3RLH"}, {0x94, "TMR3L"},
    {0x95, "TMR3H"}, {0x98, "SCON"}, {0x99, "SBUF"}, {0x9A, "SPI0CFG"}, {0x9B, "SPI0DAT"},
    {0x9D, "SPI0CKR"}, {0x9E, "CPT0CN"}, {0x9F, "CPT1CN"}, {0xA0, "P2"}, {0xA4, "PRT0CF"},
    {0xA5, "PRT1CF"}, {0xA6, "PRT2CF"}, {0xA7, "PRT3CF"}, {0xAD, "PRT1IF"}, {0xAF, "EMI0CN"},
    {0xB0, "P3"}, {0xB1, "OSCXCN"}, {0xB6, "FLASCL"}, {0xB7, "FLARDL"}, {0xBA, "AMX0CF"},
    {0xBB, "AMX0SL"}, {0xBC, "ADC0CF"}, {0xBE, "ADC0L"}, {0xBF, "ADC0H"}, {0xC0, "SMB0CN"},
    {0xC1, "SMB0STA"}, {0xC2, "SMB0DAT"}, {0xC3, "SMB0ADR"}, {0xC4, "ADC0GTL"}, {0xC5, "ADC0GTH"},
    {0xC6, "ADC0LTL"}, {0xC7, "ADC0LTH"}, {0xC8, "T2CON"}, {0xCA, "RCAP2L"}, {0xCB, "RCAP2H"},
    {0xCC, "TL2"}, {0xCD, "TH2"}, {0xCF, "SMB0CR"}, {0xD1, "REF0CN"}, {0xD2, "DAC0L"},
    {0xD3, "DAC0H"}, {0xD4, "DAC0CN"}, {0xD5, "DAC1L"}, {0xD6, "DAC1H"}, {0xD7, "DAC1CN"},
    {0xD8, "PCA0CN"}, {0xD9, "PCA0MD"}, {0xDA, "PCA0CPM0"}, {0xDB, "PCA0CPM1"}, {0xDC, "PCA0CPM2"},
    {0xDD, "PCA0CPM3"}, {0xDE, "PCA0CPM4"}, {0xE1, "XBR0"}, {0xE2, "XBR1"}, {0xE3, "XBR2"},
    {0xE7, "EIE2"}, {0xE8, "ADC0CN"}, {0xE9, "PCA0L"}, {0xEA, "PCA0CPL0"}, {0xEB, "PCA0CPL1"},
    {0xEC, "PCA0CPL2"}, {0xED, "PCA0CPL3"}, {0xEE, "PCA0CPL4"}, {0xF7, "EIP2"}, {0xF8, "SPI0CN"},
    {0xF9, "PCA0H"}, {0xFA, "PCA0CPH0"}, {0xFB, "PCA0CPH1"},
    {0xFC, "PCA0CPH2"}, {0xFD, "PCA0CPH3"},
    {0xFE, "PCA0CPH4"}, {0xFF, "WDTCN"},
};

// Family 3: 122 names with the core.
constexpr SfrName kNamesC[] = {
    {0x84, "P4"}, {0x85, "P5"}, {0x86, "P6"}, {0x90, "P1"}, {0x91, "TMR3CN"},
    {0x92, "TMR3RLL"}, {0x93, "TMR3RLH"}, {0x94, "TMR3L"}, {0x95, "TMR3H"}, {0x96, "P7"},
    {0x98, "SCON0"}, {0x99, "SBUF0"}, {0x9A, "SPI0CFG"}, {0x9B, "SPI0DAT"}, {0x9C, "ADC1"},
    {0x9D, "SPI0CKR"}, {0x9E, "CPT0CN"}, {0x9F, "CPT1CN"}, {0xA0, "P2"}, {0xA1, "EMI0TC"},
    {0xA3, "EMI0CF"}, {0xA4, "P0MDOUT"}, {0xA5, "P1MDOUT"}, {0xA6, "P2MDOUT"}, {0xA7, "P3MDOUT"},
    {0xA9, "SADDR0"}, {0xAA, "ADC1CN"}, {0xAB, "ADC1CF"}, {0xAC, "AMX1SL"}, {0xAD, "P3IF"},
    {0xAE, "SADEN1"}, {0xAF, "EMI0CN"}, {0xB0, "P3"}, {0xB1, "OSCXCN"}, {0xB5, "P1MDIN"},
    {0xB6, "FLASCL"}, {0xB7, "FLARDL"}, {0xB9, "SADEN0"}, {0xBA, "AMX0CF"}, {0xBB, "AMX0SL"},
    {0xBC, "ADC0CF"}, {0xBD, "P74OUT"}, {0xBE, "ADC0L"}, {0xBF, "ADC0H"}, {0xC0, "SMB0CN"},
    {0xC1, "SMB0STA"}, {0xC2, "SMB0DAT"}, {0xC3, "SMB0ADR"}, {0xC4, "ADC0GTL"}, {0xC5, "ADC0GTH"},
    {0xC6, "ADC0LTL"}, {0xC7, "ADC0LTH"}, {0xC8, "T2CON"}, {0xC9, "T4CON"}, {0xCA, "RCAP2L"},
    {0xCB, "RCAP2H"}, {0xCC, "TL2"}, {0xCD, "TH2"}, {0xCF, "SMB0CR"}, {0xD1, "REF0CN"},
    {0xD2, "DAC0L"}, {0xD3, "DAC0H"}, {0xD4, "DAC0CN"}, {0xD5, "DAC1L"}, {0xD6, "DAC1H"},
    {0xD7, "DAC1CN"}, {0xD8, "PCA0CN"}, {0xD9, "PCA0MD"}, {0xDA, "PCA0CPM0"}, {0xDB, "PCA0CPM1"},
    {0xDC, "PCA0CPM2"}, {0xDD, "PCA0CPM3"}, {0xDE, "PCA0CPM4"}, {0xE1, "XBR0"}, {0xE2, "XBR1"},
    {0xE3, "XBR2"}, {0xE4, "RCAP4L"}, {0xE5, "RCAP4H"}, {0xE7, "EIE2"}, {0xE8, "ADC0CN"},
    {0xE9, "PCA0L"}, {0xEA, "PCA0CPL0"}, {0xEB, "PCA0CPL1"},
    {0xEC, "PCA0CPL2"}, {0xED, "PCA0CPL3"},
    {0xEE, "PCA0CPL4"}, {0xF1, "SCON1"}, {0xF2, "SBUF1"}, {0xF3, "SADDR1"}, {0xF4, "TL4"},
    {0xF5, "TH4"}, {0xF7, "EIP2"}, {0xF8, "SPI0CN"}, {0xF9, "PCA0H"}, {0xFA, "PCA0CPH0"},
    {0xFB, "PCA0CPH1"}, {0xFC, "PCA0CPH2"}, {0xFD, "PCA0CPH3"},
    {0xFE, "PCA0CPH4"}, {0xFF, "WDTCN"},
};

// Family 4: 64 names with the core.
constexpr SfrName kNamesD[] = {
    {0x98, "SCON"}, {0x99, "SBUF"}, {0x9D, "CPT0MD"}, {0x9F, "CPT0MX"}, {0xA4, "P0MDOUT"},
    {0xB1, "OSCXCN"}, {0xB3, "OSCICL"}, {0xB7, "FLKEY"}, {0xBB, "AMX0SL"}, {0xBC, "ADC0CF"},
    {0xBE, "ADC0"}, {0xC0, "SMB0CN"}, {0xC1, "SMB0CF"}, {0xC2, "SMB0DAT"}, {0xC4, "ADC0GT"},
    {0xC6, "ADC0LT"}, {0xC8, "TMR2CN"}, {0xCA, "TMR2RLL"}, {0xCB, "TMR2RLH"}, {0xCC, "TMR2L"},
    {0xCD, "TMR2H"}, {0xD1, "REF0CN"}, {0xD8, "PCA0CN"}, {0xD9, "PCA0MD"}, {0xDA, "PCA0CPM0"},
    {0xDB, "PCA0CPM1"}, {0xDC, "PCA0CPM2"}, {0xE1, "XBR0"}, {0xE2, "XBR1"}, {0xE3, "XBR2"},
    {0xE4, "IT01CF"}, {0xE8, "ADC0CN"}, {0xE9, "PCA0CPL1"}, {0xEA, "PCA0CPH1"}, {0xEB, "PCA0CPL2"},
    {0xEC, "PCA0CPH2"}, {0xF1, "P0MDIN"}, {0xF8, "CPT0CN"}, {0xF9, "PCA0L"}, {0xFA, "PCA0H"},
    {0xFB, "PCA0CPL0"}, {0xFC, "PCA0CPH0"},
};

// Family 8: 98 names with the core.
constexpr SfrName kNamesE[] = {
    {0x90, "P1"}, {0x91, "TMR3CN"}, {0x92, "TMR3RLL"}, {0x93, "TMR3RLH"}, {0x94, "TMR3L"},
    {0x95, "TMR3H"}, {0x98, "SCON"}, {0x99, "SBUF"}, {0x9A, "CPT1CN"}, {0x9B, "CPT0CN"},
    {0x9C, "CPT1MD"}, {0x9D, "CPT0MD"}, {0x9E, "CPT1MX"}, {0x9F, "CPT0MX"}, {0xA0, "P2"},
    {0xA1, "SPI0CFG"}, {0xA2, "SPI0CKR"}, {0xA3, "SPI0DAT"}, {0xA4, "P0MDOUT"}, {0xA5, "P1MDOUT"},
    {0xA6, "P2MDOUT"}, {0xA7, "P3MDOUT"}, {0xA9, "CLKSEL"}, {0xAA, "EMI0CN"}, {0xB0, "P3"},
    {0xB1, "OSCXCN"}, {0xB3, "OSCICL"}, {0xB6, "FLSCL"}, {0xB7, "FLKEY"}, {0xBA, "AMX0N"},
    {0xBB, "AMX0P"}, {0xBC, "ADC0CF"}, {0xBD, "ADC0L"}, {0xBE, "ADC0H"}, {0xC0, "SMB0CN"},
    {0xC1, "SMB0CF"}, {0xC2, "SMB0DAT"}, {0xC3, "ADC0GTL"}, {0xC4, "ADC0GTH"}, {0xC5, "ADC0LTL"},
    {0xC6, "ADC0LTH"}, {0xC8, "TMR2CN"}, {0xCA, "TMR2RLL"}, {0xCB, "TMR2RLH"}, {0xCC, "TMR2L"},
    {0xCD, "TMR2H"}, {0xD1, "REF0CN"}, {0xD8, "PCA0CN"}, {0xD9, "PCA0MD"}, {0xDA, "PCA0CPM0"},
    {0xDB, "PCA0CPM1"}, {0xDC, "PCA0CPM2"}, {0xDD, "PCA0CPM3"}, {0xDE, "PCA0CPM4"}, {0xE1, "XBR0"},
    {0xE2, "XBR1"}, {0xE4, "IT01CF"}, {0xE8, "ADC0CN"}, {0xE9, "PCA0CPL1"}, {0xEA, "PCA0CPH1"},
    {0xEB, "PCA0CPL2"}, {0xEC, "PCA0CPH2"}, {0xED, "PCA0CPL3"},
    {0xEE, "PCA0CPH3"}, {0xF1, "P0MDIN"},
    {0xF2, "P1MDIN"}, {0xF3, "P2MDIN"}, {0xF4, "P3MDIN"}, {0xF8, "SPI0CN"}, {0xF9, "PCA0L"},
    {0xFA, "PCA0H"}, {0xFB, "PCA0CPL0"}, {0xFC, "PCA0CPH0"},
    {0xFD, "PCA0CPL4"}, {0xFE, "PCA0CPH4"},
    {0xFF, "VDM0CN"},
};

// Family 9: 101 names with the core.
constexpr SfrName kNamesF[] = {
    {0x90, "P1"}, {0x91, "TMR3CN"}, {0x92, "TMR3RLL"}, {0x93, "TMR3RLH"}, {0x94, "TMR3L"},
    {0x95, "TMR3H"}, {0x96, "USB0ADR"}, {0x97, "USB0DAT"}, {0x98, "SCON"}, {0x99, "SBUF"},
    {0x9A, "CPT1CN"}, {0x9B, "CPT0CN"}, {0x9C, "CPT1MD"}, {0x9D, "CPT0MD"}, {0x9E, "CPT1MX"},
    {0x9F, "CPT0MX"}, {0xA0, "P2"}, {0xA1, "SPI0CFG"}, {0xA2, "SPI0CKR"}, {0xA3, "SPI0DAT"},
    {0xA4, "P0MDOUT"}, {0xA5, "P1MDOUT"}, {0xA6, "P2MDOUT"}, {0xA7, "P3MDOUT"}, {0xA9, "CLKSEL"},
    {0xAA, "EMI0CN"}, {0xB0, "P3"}, {0xB1, "OSCXCN"}, {0xB3, "OSCICL"}, {0xB6, "FLSCL"},
    {0xB7, "FLKEY"}, {0xBA, "AMX0N"}, {0xBB, "AMX0P"}, {0xBC, "ADC0CF"}, {0xBD, "ADC0L"},
    {0xBE, "ADC0H"}, {0xC0, "SMB0CN"}, {0xC1, "SMB0CF"}, {0xC2, "SMB0DAT"}, {0xC3, "ADC0GTL"},
    {0xC4, "ADC0GTH"}, {0xC5, "ADC0LTL"}, {0xC6, "ADC0LTH"}, {0xC8, "TMR2CN"}, {0xC9, "REG0CN"},
    {0xCA, "TMR2RLL"}, {0xCB, "TMR2RLH"}, {0xCC, "TMR2L"}, {0xCD, "TMR2H"}, {0xD1, "REF0CN"},
    {0xD8, "PCA0CN"}, {0xD9, "PCA0MD"}, {0xDA, "PCA0CPM0"}, {0xDB, "PCA0CPM1"}, {0xDC, "PCA0CPM2"},
    {0xDD, "PCA0CPM3"}, {0xDE, "PCA0CPM4"}, {0xE1, "XBR0"}, {0xE2, "XBR1"}, {0xE4, "IT01CF"},
    {0xE8, "ADC0CN"}, {0xE9, "PCA0CPL1"}, {0xEA, "PCA0CPH1"},
    {0xEB, "PCA0CPL2"}, {0xEC, "PCA0CPH2"},
    {0xED, "PCA0CPL3"}, {0xEE, "PCA0CPH3"}, {0xF1, "P0MDIN"}, {0xF2, "P1MDIN"}, {0xF3, "P2MDIN"},
    {0xF4, "P3MDIN"}, {0xF8, "SPI0CN"}, {0xF9, "PCA0L"}, {0xFA, "PCA0H"}, {0xFB, "PCA0CPL0"},
    {0xFC, "PCA0CPH0"}, {0xFD, "PCA0CPL4"}, {0xFE, "PCA0CPH4"}, {0xFF, "VDM0CN"},
};

// Family 10: 91 names with the core.
constexpr SfrName kNamesG[] = {
    {0x90, "P1"}, {0x91, "TMR3CN"}, {0x92, "TMR3RLL"}, {0x93, "TMR3RLH"}, {0x94, "TMR3L"},
    {0x95, "TMR3H"}, {0x96, "IDA0L"}, {0x97, "IDA0H"}, {0x98, "SCON"}, {0x99, "SBUF"},
    {0x9B, "CPT0CN"}, {0x9D, "CPT0MD"}, {0x9F, "CPT0MX"}, {0xA0, "P2"}, {0xA1, "SPI0CFG"},
    {0xA2, "SPI0CKR"}, {0xA3, "SPI0DAT"}, {0xA4, "P0MDOUT"}, {0xA5, "P1MDOUT"}, {0xA6, "P2MDOUT"},
    {0xA9, "CLKSEL"}, {0xAA, "EMI0CN"}, {0xB1, "OSCXCN"}, {0xB3, "OSCICL"}, {0xB6, "FLSCL"},
    {0xB7, "FLKEY"}, {0xB9, "IDA0CN"}, {0xBA, "AMX0N"}, {0xBB, "AMX0P"}, {0xBC, "ADC0CF"},
    {0xBD, "ADC0L"}, {0xBE, "ADC0H"}, {0xC0, "SMB0CN"}, {0xC1, "SMB0CF"}, {0xC2, "SMB0DAT"},
    {0xC3, "ADC0GTL"}, {0xC4, "ADC0GTH"}, {0xC5, "ADC0LTL"}, {0xC6, "ADC0LTH"}, {0xC8, "TMR2CN"},
    {0xCA, "TMR2RLL"}, {0xCB, "TMR2RLH"}, {0xCC, "TMR2L"}, {0xCD, "TMR2H"}, {0xD1, "REF0CN"},
    {0xD4, "P0SKIP"}, {0xD5, "P1SKIP"}, {0xD8, "PCA0CN"}, {0xD9, "PCA0MD"}, {0xDA, "PCA0CPM0"},
    {0xDB, "PCA0CPM1"}, {0xDC, "PCA0CPM2"}, {0xE1, "XBR0"}, {0xE2, "XBR1"}, {0xE3, "OSCLCN"},
    {0xE4, "IT01CF"}, {0xE8, "ADC0CN"}, {0xE9, "PCA0CPL1"}, {0xEA, "PCA0CPH1"}, {0xEB, "PCA0CPL2"},
    {0xEC, "PCA0CPH2"}, {0xF1, "P0MDIN"}, {0xF2, "P1MDIN"}, {0xF8, "SPI0CN"}, {0xF9, "PCA0L"},
    {0xFA, "PCA0H"}, {0xFB, "PCA0CPL0"}, {0xFC, "PCA0CPH0"}, {0xFF, "VDM0CN"},
};

// Family 13: 48 names with the core.
constexpr SfrName kNamesH[] = {
    {0x91, "BD0CON"}, {0x93, "BD0L"}, {0x94, "BD0H"}, {0x96, "USB0ADR"}, {0x97, "USB0DAT"},
    {0x98, "SCON"}, {0x99, "SBUF"}, {0x9A, "SMOD0"}, {0xA0, "P2"}, {0xA4, "P0MDOUT"},
    {0xA6, "P2MDOUT"}, {0xA7, "P3MDOUT"}, {0xA9, "CLKSEL"}, {0xAA, "EMI0CN"}, {0xB0, "P3"},
    {0xB3, "OSCICL"}, {0xB6, "FLSCL"}, {0xB7, "FLKEY"}, {0xB9, "CLKMUL"}, {0xC9, "REG0CN"},
    {0xD7, "USB0XCN"}, {0xE2, "GPIOCN"}, {0xE3, "OSCLCN"}, {0xE7, "EIE2"}, {0xF7, "EIP2"},
    {0xFF, "VDM0CN"},
};

// Runs only in the compiler, because consteval forbids a run-time call, so a throw in here becomes
// a build error and not an exception in the program. The slot for a register is its address minus
// 0x80: {0x90, "P1"} lands in slot 16 and {0xFF, "WDTCN"} in slot 127, the last one.
consteval SfrNameTable composeTable(std::span<const SfrName> core, std::span<const SfrName> own)
{
    // Slots that neither list names keep the fill value set here. A reader of the table therefore
    // has to expect slots without a register name.
    SfrNameTable table{};
    table.fill("");
    // Tracks which slots are taken apart from the names themselves, so the duplicate check does
    // not depend on what any name contains.
    std::array<bool, 128> named{};
    // The core goes in first, but the order cannot change the result, since a second name for a
    // slot is rejected and never replaces the first. A family list therefore cannot override a
    // core name. If a new family uses, say, 0xB2 for something other than OSCICN, that entry has
    // to leave kCoreNames and be added to the list of each family that still needs it.
    for (std::span<const SfrName> part : {core, own}) {
        for (const SfrName &entry : part) {
            // The lower bound is tested first, so the subtraction on the right is evaluated only
            // for addresses of 0x80 and up. Without that order an address such as 0x7F would index
            // in front of the array.
            if (entry.address < 0x80 || named[entry.address - 0x80])
                throw "SFR name table: address outside 0x80-0xFF or named twice";
            named[entry.address - 0x80] = true;
            table[entry.address - 0x80] = entry.name;
        }
    }
    return table;
}

// Constant objects with static storage, so the pointers and references handed out below stay valid
// for the whole run and nobody has to free them.
constexpr SfrNameTable kTableA = composeTable(kCoreNames, kNamesA);
// Has the same contents as kTableA but is a separate object with its own address, so a caller
// comparing table pointers can tell family 1 from families 0 and 2. An edit to kNamesA changes
// both tables.
constexpr SfrNameTable kTableB = composeTable(kCoreNames, kNamesA);
// The same address can carry another name than in kTableA: 0x98 is SCON0 here and SCON there, and
// 0xA4 is P0MDOUT here and PRT0CF there. A name found through one family's table must not be
// reused for another family.
constexpr SfrNameTable kTableC = composeTable(kCoreNames, kNamesC);
// This family's list has no entry for 0x90, 0xA0 or 0xB0, so those slots keep the fill value even
// though base8051SfrNames gives them as P1, P2 and P3. That is why the port names other than P0
// are not in the core list.
constexpr SfrNameTable kTableD = composeTable(kCoreNames, kNamesD);
constexpr SfrNameTable kTableE = composeTable(kCoreNames, kNamesE);
// kNamesF repeats every entry of kNamesE and adds three: USB0ADR at 0x96, USB0DAT at 0x97 and
// REG0CN at 0xC9. The two lists are written out separately, so a change to a register they share
// has to be made in both.
constexpr SfrNameTable kTableF = composeTable(kCoreNames, kNamesF);
// Address 0xE3 is OSCLCN in this table and in kTableH, but XBR2 in kTableA, kTableC and kTableD.
constexpr SfrNameTable kTableG = composeTable(kCoreNames, kNamesG);
// The most sparsely filled table: 22 core names and 26 of its own take 48 slots, which leaves 80
// of the 128 with the fill value.
constexpr SfrNameTable kTableH = composeTable(kCoreNames, kNamesH);

// The paged lists, grouped by page; the list itself is ordered by address, then page.
constexpr PagedSfrName kFamily5[] = {
    // every page
    {0x80, 256, "P0"}, {0x81, 256, "SP"}, {0x82, 256, "DPL"}, {0x83, 256, "DPH"},
    {0x84, 256, "SFRPAGE"}, {0x85, 256, "SFRNEXT"}, {0x86, 256, "SFRLAST"}, {0x87, 256, "PCON"},
    {0x90, 256, "P1"}, {0xA0, 256, "P2"}, {0xA8, 256, "IE"}, {0xB0, 256, "P3"},
    {0xB8, 256, "IP"}, {0xD0, 256, "PSW"}, {0xE0, 256, "ACC"}, {0xE6, 256, "EIE1"},
    {0xE7, 256, "EIE2"}, {0xF0, 256, "B"}, {0xF6, 256, "EIP1"}, {0xF7, 256, "EIP2"},
    {0xFF, 256, "WDTCN"},
    // page 0
    {0x88, 0, "TCON"}, {0x89, 0, "TMOD"}, {0x8A, 0, "TL0"}, {0x8B, 0, "TL1"},
    {0x8C, 0, "TH0"}, {0x8D, 0, "TH1"}, {0x8E, 0, "CKCON"}, {0x8F, 0, "PSCTL"},
    {0x91, 0, "SSTA0"}, {0x98, 0, "SCON0"}, {0x99, 0, "SBUF0"}, {0x9A, 0, "SPI0CFG"},
    {0x9B, 0, "SPI0DAT"}, {0x9D, 0, "SPI0CKR"}, {0xA1, 0, "EMI0TC"}, {0xA2, 0, "EMI0CN"},
    {0xA3, 0, "EMI0CF"}, {0xA9, 0, "SADDR0"}, {0xB7, 0, "FLSCL"}, {0xB9, 0, "SADEN0"},
    {0xBA, 0, "AMX0CF"}, {0xBB, 0, "AMX0SL"}, {0xBC, 0, "ADC0CF"}, {0xBD, 0, "AMX0PRT"},
    {0xBE, 0, "ADC0L"}, {0xBF, 0, "ADC0H"}, {0xC0, 0, "SMB0CN"}, {0xC1, 0, "SMB0STA"},
    {0xC2, 0, "SMB0DAT"}, {0xC3, 0, "SMB0ADR"}, {0xC4, 0, "ADC0GTL"}, {0xC5, 0, "ADC0GTH"},
    {0xC6, 0, "ADC0LTL"}, {0xC7, 0, "ADC0LTH"}, {0xC8, 0, "TMR2CN"}, {0xC9, 0, "TMR2CF"},
    {0xCA, 0, "RCAP2L"}, {0xCB, 0, "RCAP2H"}, {0xCC, 0, "TMR2L"}, {0xCD, 0, "TMR2H"},
    {0xCF, 0, "SMB0CR"}, {0xD1, 0, "REF0CN"}, {0xD2, 0, "DAC0L"}, {0xD3, 0, "DAC0H"},
    {0xD4, 0, "DAC0CN"}, {0xD6, 0, "HVA0CN"}, {0xD8, 0, "PCA0CN"}, {0xD9, 0, "PCA0MD"},
    {0xDA, 0, "PCA0CPM0"}, {0xDB, 0, "PCA0CPM1"}, {0xDC, 0, "PCA0CPM2"}, {0xDD, 0, "PCA0CPM3"},
    {0xDE, 0, "PCA0CPM4"}, {0xDF, 0, "PCA0CPM5"}, {0xE1, 0, "PCA0CPL5"}, {0xE2, 0, "PCA0CPH5"},
    {0xE8, 0, "ADC0CN"}, {0xE9, 0, "PCA0CPL2"}, {0xEA, 0, "PCA0CPH2"}, {0xEB, 0, "PCA0CPL3"},
    {0xEC, 0, "PCA0CPH3"}, {0xED, 0, "PCA0CPL4"}, {0xEE, 0, "PCA0CPH4"}, {0xEF, 0, "RSTSRC"},
    {0xF8, 0, "SPI0CN"}, {0xF9, 0, "PCA0L"}, {0xFA, 0, "PCA0H"}, {0xFB, 0, "PCA0CPL0"},
    {0xFC, 0, "PCA0CPH0"}, {0xFD, 0, "PCA0CPL1"}, {0xFE, 0, "PCA0CPH1"},
    // page 1
    {0x88, 1, "CPT0CN"}, {0x89, 1, "CPT0MD"}, {0x98, 1, "SCON1"}, {0x99, 1, "SBUF1"},
    {0xC0, 1, "CAN0STA"}, {0xC8, 1, "TMR3CN"}, {0xC9, 1, "TMR3CF"}, {0xCA, 1, "RCAP3L"},
    {0xCB, 1, "RCAP3H"}, {0xCC, 1, "TMR3L"}, {0xCD, 1, "TMR3H"}, {0xD2, 1, "DAC1L"},
    {0xD3, 1, "DAC1H"}, {0xD4, 1, "DAC1CN"}, {0xD8, 1, "CAN0DATL"}, {0xD9, 1, "CAN0DATH"},
    {0xDA, 1, "CAN0ADR"}, {0xDB, 1, "CAN0TST"}, {0xF8, 1, "CAN0CN"},
    // page 2
    {0x88, 2, "CPT1CN"}, {0x89, 2, "CPT1MD"}, {0xBA, 2, "AMX2CF"}, {0xBB, 2, "AMX2SL"},
    {0xBC, 2, "ADC2CF"}, {0xBE, 2, "ADC2"}, {0xC4, 2, "ADC2GT"}, {0xC6, 2, "ADC2LT"},
    {0xC8, 2, "TMR4CN"}, {0xC9, 2, "TMR4CF"}, {0xCA, 2, "RCAP4L"}, {0xCB, 2, "RCAP4H"},
    {0xCC, 2, "TMR4L"}, {0xCD, 2, "TMR4H"}, {0xE8, 2, "ADC2CN"},
    // page 3
    {0x88, 3, "CPT2CN"}, {0x89, 3, "CPT2MD"},
    // page 15
    {0x8A, 15, "OSCICN"}, {0x8B, 15, "OSCICL"}, {0x8C, 15, "OSCXCN"}, {0x96, 15, "SFRPGCN"},
    {0x97, 15, "CLKSEL"}, {0x9C, 15, "P4MDOUT"}, {0x9D, 15, "P5MDOUT"}, {0x9E, 15, "P6MDOUT"},
    {0x9F, 15, "P7MDOUT"}, {0xA4, 15, "P0MDOUT"}, {0xA5, 15, "P1MDOUT"}, {0xA6, 15, "P2MDOUT"},
    {0xA7, 15, "P3MDOUT"}, {0xAD, 15, "P1MDIN"}, {0xAE, 15, "P2MDIN"}, {0xAF, 15, "P3MDIN"},
    {0xB7, 15, "FLACL"}, {0xC8, 15, "P4"}, {0xD8, 15, "P5"}, {0xE1, 15, "XBR0"},
    {0xE2, 15, "XBR1"}, {0xE3, 15, "XBR2"}, {0xE4, 15, "XBR3"}, {0xE8, 15, "P6"},
    {0xF8, 15, "P7"},
};

// Used for derivatives 0x40 to 0x43. Page 256 is the marker for a register seen on every page; it
// is larger than any page number used in these lists, so it cannot be mistaken for one. Address
// 0xD8 shows why the page is part of the key: it is PCA0CN on page 0, CAN0DATL on page 1, DMA0CN
// on page 3 and P5 on page 15, with no entry for page 2.
constexpr PagedSfrName kFamily6First[] = {
    // every page
    {0x80, 256, "P0"}, {0x81, 256, "SP"}, {0x82, 256, "DPL"}, {0x83, 256, "DPH"},
    {0x84, 256, "SFRPAGE"}, {0x85, 256, "SFRNEXT"}, {0x86, 256, "SFRLAST"}, {0x87, 256, "PCON"},
    {0x90, 256, "P1"}, {0xA0, 256, "P2"}, {0xA8, 256, "IE"}, {0xB0, 256, "P3"},
    {0xB8, 256, "IP"}, {0xD0, 256, "PSW"}, {0xE0, 256, "ACC"}, {0xE6, 256, "EIE1"},
    {0xE7, 256, "EIE2"}, {0xF0, 256, "B"}, {0xF6, 256, "EIP1"}, {0xF7, 256, "EIP2"},
    {0xFF, 256, "WDTCN"},
    // page 0
    {0x88, 0, "TCON"}, {0x89, 0, "TMOD"}, {0x8A, 0, "TL0"}, {0x8B, 0, "TL1"},
    {0x8C, 0, "TH0"}, {0x8D, 0, "TH1"}, {0x8E, 0, "CKCON"}, {0x8F, 0, "PSCTL"},
    {0x91, 0, "SSTA0"}, {0x98, 0, "SCON0"}, {0x99, 0, "SBUF0"}, {0x9A, 0, "SPI0CFG"},
    {0x9B, 0, "SPI0DAT"}, {0x9D, 0, "SPI0CKR"}, {0xA1, 0, "EMI0TC"}, {0xA2, 0, "EMI0CN"},
    {0xA3, 0, "EMI0CF"}, {0xA9, 0, "SADDR0"}, {0xB7, 0, "FLSCL"}, {0xB9, 0, "SADEN0"},
    {0xBB, 0, "AMX0SL"}, {0xBC, 0, "ADC0CF"}, {0xBE, 0, "ADC0L"}, {0xBF, 0, "ADC0H"},
    {0xC0, 0, "SMB0CN"}, {0xC1, 0, "SMB0STA"}, {0xC2, 0, "SMB0DAT"}, {0xC3, 0, "SMB0ADR"},
    {0xC4, 0, "ADC0GTL"}, {0xC5, 0, "ADC0GTH"}, {0xC6, 0, "ADC0LTL"}, {0xC7, 0, "ADC0LTH"},
    {0xC8, 0, "TMR2CN"}, {0xC9, 0, "TMR2CF"}, {0xCA, 0, "RCAP2L"}, {0xCB, 0, "RCAP2H"},
    {0xCC, 0, "TMR2L"}, {0xCD, 0, "TMR2H"}, {0xCF, 0, "SMB0CR"}, {0xD1, 0, "REF0CN"},
    {0xD2, 0, "DAC0L"}, {0xD3, 0, "DAC0H"}, {0xD4, 0, "DAC0CN"}, {0xD8, 0, "PCA0CN"},
    {0xD9, 0, "PCA0MD"}, {0xDA, 0, "PCA0CPM0"}, {0xDB, 0, "PCA0CPM1"}, {0xDC, 0, "PCA0CPM2"},
    {0xDD, 0, "PCA0CPM3"}, {0xDE, 0, "PCA0CPM4"}, {0xDF, 0, "PCA0CPM5"}, {0xE1, 0, "PCA0CPL5"},
    {0xE2, 0, "PCA0CPH5"}, {0xE8, 0, "ADC0CN"}, {0xE9, 0, "PCA0CPL2"}, {0xEA, 0, "PCA0CPH2"},
    {0xEB, 0, "PCA0CPL3"}, {0xEC, 0, "PCA0CPH3"}, {0xED, 0, "PCA0CPL4"}, {0xEE, 0, "PCA0CPH4"},
    {0xEF, 0, "RSTSRC"}, {0xF8, 0, "SPI0CN"}, {0xF9, 0, "PCA0CL"}, {0xFA, 0, "PCA0CH"},
    {0xFB, 0, "PCA0CPL0"}, {0xFC, 0, "PCA0CPH0"}, {0xFD, 0, "PCA0CPL1"}, {0xFE, 0, "PCA0CPH1"},
    // page 1
    {0x88, 1, "CPT0CN"}, {0x89, 1, "CPT0MD"}, {0x98, 1, "SCON1"}, {0x99, 1, "SBUF1"},
    {0xBC, 1, "ADC1CF"}, {0xBE, 1, "ADC1L"}, {0xBF, 1, "ADC1H"}, {0xC0, 1, "CAN0STA"},
    {0xC8, 1, "TMR3CN"}, {0xC9, 1, "TMR3CF"}, {0xCA, 1, "RCAP3L"}, {0xCB, 1, "RCAP3H"},
    {0xCC, 1, "TMR3L"}, {0xCD, 1, "TMR3H"}, {0xD1, 1, "REF1CN"}, {0xD2, 1, "DAC1L"},
    {0xD3, 1, "DAC1H"}, {0xD4, 1, "DAC1CN"}, {0xD8, 1, "CAN0DATL"}, {0xD9, 1, "CAN0DATH"},
    {0xDA, 1, "CAN0ADR"}, {0xDB, 1, "CAN0TST"}, {0xE8, 1, "ADC1CN"}, {0xF8, 1, "CAN0CN"},
    // page 2
    {0x88, 2, "CPT1CN"}, {0x89, 2, "CPT1MD"}, {0xBA, 2, "AMX2CF"}, {0xBB, 2, "AMX2SL"},
    {0xBC, 2, "ADC2CF"}, {0xBE, 2, "ADC2L"}, {0xBF, 2, "ADC2H"}, {0xC4, 2, "ADC2GTL"},
    {0xC5, 2, "ADC2GTH"}, {0xC6, 2, "ADC2LTL"}, {0xC7, 2, "ADC2LTH"}, {0xC8, 2, "TMR4CN"},
    {0xC9, 2, "TMR4CF"}, {0xCA, 2, "RCAP4L"}, {0xCB, 2, "RCAP4H"}, {0xCC, 2, "TMR4L"},
    {0xCD, 2, "TMR4H"}, {0xD1, 2, "REF2CN"}, {0xE8, 2, "ADC2CN"},
    // page 3
    {0x88, 3, "CPT2CN"}, {0x89, 3, "CPT2MD"}, {0xD8, 3, "DMA0CN"}, {0xD9, 3, "DMA0DAL"},
    {0xDA, 3, "DMA0DAH"}, {0xDB, 3, "DMA0DSL"}, {0xDC, 3, "DMA0DSH"}, {0xDD, 3, "DMA0IPT"},
    {0xDE, 3, "DMA0IDT"}, {0xF8, 3, "DMA0CF"}, {0xF9, 3, "DMA0CTL"}, {0xFA, 3, "DMA0CTH"},
    {0xFB, 3, "DMA0CSL"}, {0xFC, 3, "DMA0CSH"}, {0xFD, 3, "DMA0BND"}, {0xFE, 3, "DMA0ISW"},
    // page 15
    {0x8A, 15, "OSCICN"}, {0x8B, 15, "OSCICL"}, {0x8C, 15, "OSCXCN"}, {0x96, 15, "SFRPGCN"},
    {0x97, 15, "CLKSEL"}, {0x9C, 15, "P4MDOUT"}, {0x9D, 15, "P5MDOUT"}, {0x9E, 15, "P6MDOUT"},
    {0x9F, 15, "P7MDOUT"}, {0xA4, 15, "P0MDOUT"}, {0xA5, 15, "P1MDOUT"}, {0xA6, 15, "P2MDOUT"},
    {0xA7, 15, "P3MDOUT"}, {0xAD, 15, "P1MDIN"}, {0xAE, 15, "P2MDIN"}, {0xB7, 15, "FLACL"},
    {0xBA, 15, "ADC20CPT"}, {0xBB, 15, "ADC0CCF"}, {0xC8, 15, "P4"}, {0xD8, 15, "P5"},
    {0xE1, 15, "XBR0"}, {0xE2, 15, "XBR1"}, {0xE3, 15, "XBR2"}, {0xE4, 15, "XBR3"},
    {0xE8, 15, "P6"}, {0xF8, 15, "P7"},
};

// Used for derivatives 0x44 to 0x47. It equals kFamily6First without the DAC0, DAC1, CAN0, AMX2
// and ADC2 registers; the remaining entries have the same address, page and name. REF2CN and
// ADC20CPT are kept. Since the common part is written twice, a correction to it belongs in both
// lists.
constexpr PagedSfrName kFamily6Second[] = {
    // every page
    {0x80, 256, "P0"}, {0x81, 256, "SP"}, {0x82, 256, "DPL"}, {0x83, 256, "DPH"},
    {0x84, 256, "SFRPAGE"}, {0x85, 256, "SFRNEXT"}, {0x86, 256, "SFRLAST"}, {0x87, 256, "PCON"},
    {0x90, 256, "P1"}, {0xA0, 256, "P2"}, {0xA8, 256, "IE"}, {0xB0, 256, "P3"},
    {0xB8, 256, "IP"}, {0xD0, 256, "PSW"}, {0xE0, 256, "ACC"}, {0xE6, 256, "EIE1"},
    {0xE7, 256, "EIE2"}, {0xF0, 256, "B"}, {0xF6, 256, "EIP1"}, {0xF7, 256, "EIP2"},
    {0xFF, 256, "WDTCN"},
    // page 0
    {0x88, 0, "TCON"}, {0x89, 0, "TMOD"}, {0x8A, 0, "TL0"}, {0x8B, 0, "TL1"},
    {0x8C, 0, "TH0"}, {0x8D, 0, "TH1"}, {0x8E, 0, "CKCON"}, {0x8F, 0, "PSCTL"},
    {0x91, 0, "SSTA0"}, {0x98, 0, "SCON0"}, {0x99, 0, "SBUF0"}, {0x9A, 0, "SPI0CFG"},
    {0x9B, 0, "SPI0DAT"}, {0x9D, 0, "SPI0CKR"}, {0xA1, 0, "EMI0TC"}, {0xA2, 0, "EMI0CN"},
    {0xA3, 0, "EMI0CF"}, {0xA9, 0, "SADDR0"}, {0xB7, 0, "FLSCL"}, {0xB9, 0, "SADEN0"},
    {0xBB, 0, "AMX0SL"}, {0xBC, 0, "ADC0CF"}, {0xBE, 0, "ADC0L"}, {0xBF, 0, "ADC0H"},
    {0xC0, 0, "SMB0CN"}, {0xC1, 0, "SMB0STA"}, {0xC2, 0, "SMB0DAT"}, {0xC3, 0, "SMB0ADR"},
    {0xC4, 0, "ADC0GTL"}, {0xC5, 0, "ADC0GTH"}, {0xC6, 0, "ADC0LTL"}, {0xC7, 0, "ADC0LTH"},
    {0xC8, 0, "TMR2CN"}, {0xC9, 0, "TMR2CF"}, {0xCA, 0, "RCAP2L"}, {0xCB, 0, "RCAP2H"},
    {0xCC, 0, "TMR2L"}, {0xCD, 0, "TMR2H"}, {0xCF, 0, "SMB0CR"}, {0xD1, 0, "REF0CN"},
    {0xD8, 0, "PCA0CN"}, {0xD9, 0, "PCA0MD"}, {0xDA, 0, "PCA0CPM0"}, {0xDB, 0, "PCA0CPM1"},
    {0xDC, 0, "PCA0CPM2"}, {0xDD, 0, "PCA0CPM3"}, {0xDE, 0, "PCA0CPM4"}, {0xDF, 0, "PCA0CPM5"},
    {0xE1, 0, "PCA0CPL5"}, {0xE2, 0, "PCA0CPH5"}, {0xE8, 0, "ADC0CN"}, {0xE9, 0, "PCA0CPL2"},
    {0xEA, 0, "PCA0CPH2"}, {0xEB, 0, "PCA0CPL3"}, {0xEC, 0, "PCA0CPH3"}, {0xED, 0, "PCA0CPL4"},
    {0xEE, 0, "PCA0CPH4"}, {0xEF, 0, "RSTSRC"}, {0xF8, 0, "SPI0CN"}, {0xF9, 0, "PCA0CL"},
    {0xFA, 0, "PCA0CH"}, {0xFB, 0, "PCA0CPL0"}, {0xFC, 0, "PCA0CPH0"}, {0xFD, 0, "PCA0CPL1"},
    {0xFE, 0, "PCA0CPH1"},
    // page 1
    {0x88, 1, "CPT0CN"}, {0x89, 1, "CPT0MD"}, {0x98, 1, "SCON1"}, {0x99, 1, "SBUF1"},
    {0xBC, 1, "ADC1CF"}, {0xBE, 1, "ADC1L"}, {0xBF, 1, "ADC1H"}, {0xC8, 1, "TMR3CN"},
    {0xC9, 1, "TMR3CF"}, {0xCA, 1, "RCAP3L"}, {0xCB, 1, "RCAP3H"}, {0xCC, 1, "TMR3L"},
    {0xCD, 1, "TMR3H"}, {0xD1, 1, "REF1CN"}, {0xE8, 1, "ADC1CN"},
    // page 2
    {0x88, 2, "CPT1CN"}, {0x89, 2, "CPT1MD"}, {0xC8, 2, "TMR4CN"}, {0xC9, 2, "TMR4CF"},
    {0xCA, 2, "RCAP4L"}, {0xCB, 2, "RCAP4H"}, {0xCC, 2, "TMR4L"}, {0xCD, 2, "TMR4H"},
    {0xD1, 2, "REF2CN"},
    // page 3
    {0x88, 3, "CPT2CN"}, {0x89, 3, "CPT2MD"}, {0xD8, 3, "DMA0CN"}, {0xD9, 3, "DMA0DAL"},
    {0xDA, 3, "DMA0DAH"}, {0xDB, 3, "DMA0DSL"}, {0xDC, 3, "DMA0DSH"}, {0xDD, 3, "DMA0IPT"},
    {0xDE, 3, "DMA0IDT"}, {0xF8, 3, "DMA0CF"}, {0xF9, 3, "DMA0CTL"}, {0xFA, 3, "DMA0CTH"},
    {0xFB, 3, "DMA0CSL"}, {0xFC, 3, "DMA0CSH"}, {0xFD, 3, "DMA0BND"}, {0xFE, 3, "DMA0ISW"},
    // page 15
    {0x8A, 15, "OSCICN"}, {0x8B, 15, "OSCICL"}, {0x8C, 15, "OSCXCN"}, {0x96, 15, "SFRPGCN"},
    {0x97, 15, "CLKSEL"}, {0x9C, 15, "P4MDOUT"}, {0x9D, 15, "P5MDOUT"}, {0x9E, 15, "P6MDOUT"},
    {0x9F, 15, "P7MDOUT"}, {0xA4, 15, "P0MDOUT"}, {0xA5, 15, "P1MDOUT"}, {0xA6, 15, "P2MDOUT"},
    {0xA7, 15, "P3MDOUT"}, {0xAD, 15, "P1MDIN"}, {0xAE, 15, "P2MDIN"}, {0xB7, 15, "FLACL"},
    {0xBA, 15, "ADC20CPT"}, {0xBB, 15, "ADC0CCF"}, {0xC8, 15, "P4"}, {0xD8, 15, "P5"},
    {0xE1, 15, "XBR0"}, {0xE2, 15, "XBR1"}, {0xE3, 15, "XBR2"}, {0xE4, 15, "XBR3"},
    {0xE8, 15, "P6"}, {0xF8, 15, "P7"},
};

// Serves every derivative of family 7. Its only page 3 entry is CPT2CN at 0x88, an address that
// kFamily7Mac does not use, so the two lists can be joined without two names for one address and
// page. An entry added here that clashed with a kFamily7Mac entry would be hidden from FindName on
// derivatives 0x48 to 0x4B, because the kFamily7Mac entries are added first and the first match
// wins.
constexpr PagedSfrName kFamily7[] = {
    // every page
    {0x80, 256, "P0"}, {0x81, 256, "SP"}, {0x82, 256, "DPL"}, {0x83, 256, "DPH"},
    {0x84, 256, "SFRPAGE"}, {0x85, 256, "SFRNEXT"}, {0x86, 256, "SFRLAST"}, {0x87, 256, "PCON"},
    {0x90, 256, "P1"}, {0xA0, 256, "P2"}, {0xA8, 256, "IE"}, {0xB0, 256, "P3"},
    {0xB1, 256, "PSBANK"}, {0xB8, 256, "IP"}, {0xD0, 256, "PSW"}, {0xE0, 256, "ACC"},
    {0xE6, 256, "EIE1"}, {0xE7, 256, "EIE2"}, {0xF0, 256, "B"}, {0xF6, 256, "EIP1"},
    {0xF7, 256, "EIP2"}, {0xFF, 256, "WDTCN"},
    // page 0
    {0x88, 0, "TCON"}, {0x89, 0, "TMOD"}, {0x8A, 0, "TL0"}, {0x8B, 0, "TL1"},
    {0x8C, 0, "TH0"}, {0x8D, 0, "TH1"}, {0x8E, 0, "CKCON"}, {0x8F, 0, "PSCTL"},
    {0x91, 0, "SSTA0"}, {0x98, 0, "SCON0"}, {0x99, 0, "SBUF0"}, {0x9A, 0, "SPI0CFG"},
    {0x9B, 0, "SPI0DAT"}, {0x9D, 0, "SPI0CKR"}, {0xA1, 0, "EMI0TC"}, {0xA2, 0, "EMI0CN"},
    {0xA3, 0, "EMI0CF"}, {0xA9, 0, "SADDR0"}, {0xB7, 0, "FLSCL"}, {0xB9, 0, "SADEN0"},
    {0xBA, 0, "AMX0CF"}, {0xBB, 0, "AMX0SL"}, {0xBC, 0, "ADC0CF"}, {0xBE, 0, "ADC0L"},
    {0xBF, 0, "ADC0H"}, {0xC0, 0, "SMB0CN"}, {0xC1, 0, "SMB0STA"}, {0xC2, 0, "SMB0DAT"},
    {0xC3, 0, "SMB0ADR"}, {0xC4, 0, "ADC0GTL"}, {0xC5, 0, "ADC0GTH"}, {0xC6, 0, "ADC0LTL"},
    {0xC7, 0, "ADC0LTH"}, {0xC8, 0, "TMR2CN"}, {0xC9, 0, "TMR2CF"}, {0xCA, 0, "RCAP2L"},
    {0xCB, 0, "RCAP2H"}, {0xCC, 0, "TMR2L"}, {0xCD, 0, "TMR2H"}, {0xCF, 0, "SMB0CR"},
    {0xD1, 0, "REF0CN"}, {0xD2, 0, "DAC0L"}, {0xD3, 0, "DAC0H"}, {0xD4, 0, "DAC0CN"},
    {0xD8, 0, "PCA0CN"}, {0xD9, 0, "PCA0MD"}, {0xDA, 0, "PCA0CPM0"}, {0xDB, 0, "PCA0CPM1"},
    {0xDC, 0, "PCA0CPM2"}, {0xDD, 0, "PCA0CPM3"}, {0xDE, 0, "PCA0CPM4"}, {0xDF, 0, "PCA0CPM5"},
    {0xE1, 0, "PCA0CPL5"}, {0xE2, 0, "PCA0CPH5"}, {0xE8, 0, "ADC0CN"}, {0xE9, 0, "PCA0CPL2"},
    {0xEA, 0, "PCA0CPH2"}, {0xEB, 0, "PCA0CPL3"}, {0xEC, 0, "PCA0CPH3"}, {0xED, 0, "PCA0CPL4"},
    {0xEE, 0, "PCA0CPH4"}, {0xEF, 0, "RSTSRC"}, {0xF8, 0, "SPI0CN"}, {0xF9, 0, "PCA0L"},
    {0xFA, 0, "PCA0H"}, {0xFB, 0, "PCA0CPL0"}, {0xFC, 0, "PCA0CPH0"}, {0xFD, 0, "PCA0CPL1"},
    {0xFE, 0, "PCA0CPH1"},
    // page 1
    {0x88, 1, "CPT0CN"}, {0x89, 1, "CPT0MD"}, {0x98, 1, "SCON1"}, {0x99, 1, "SBUF1"},
    {0xC8, 1, "TMR3CN"}, {0xC9, 1, "TMR3CF"}, {0xCA, 1, "RCAP3L"}, {0xCB, 1, "RCAP3H"},
    {0xCC, 1, "TMR3L"}, {0xCD, 1, "TMR3H"}, {0xD2, 1, "DAC1L"}, {0xD3, 1, "DAC1H"},
    {0xD4, 1, "DAC1CN"},
    // page 2
    {0x88, 2, "CPT1CN"}, {0x89, 2, "CPT1MD"}, {0xBA, 2, "AMX2CF"}, {0xBB, 2, "AMX2SL"},
    {0xBC, 2, "ADC2CF"}, {0xBE, 2, "ADC2"}, {0xC4, 2, "ADC2GT"}, {0xC6, 2, "ADC2LT"},
    {0xC8, 2, "TMR4CN"}, {0xC9, 2, "TMR4CF"}, {0xCA, 2, "RCAP4L"}, {0xCB, 2, "RCAP4H"},
    {0xCC, 2, "TMR4L"}, {0xCD, 2, "TMR4H"}, {0xE8, 2, "ADC2CN"},
    // page 3
    {0x88, 3, "CPT2CN"},
    // page 15
    {0x89, 15, "PLL0CN"}, {0x8A, 15, "OSCICN"}, {0x8B, 15, "OSCICL"}, {0x8C, 15, "OSCXCN"},
    {0x8D, 15, "PLL0DIV"}, {0x8E, 15, "PLL0MUL"}, {0x8F, 15, "PLL0FLT"}, {0x96, 15, "SFRPGCN"},
    {0x97, 15, "CLKSEL"}, {0x9A, 15, "CCH0MA"}, {0x9C, 15, "P4MDOUT"}, {0x9D, 15, "P5MDOUT"},
    {0x9E, 15, "P6MDOUT"}, {0x9F, 15, "P7MDOUT"}, {0xA1, 15, "CCH0CN"}, {0xA2, 15, "CCH0TN"},
    {0xA3, 15, "CCH0LC"}, {0xA4, 15, "P0MDOUT"}, {0xA5, 15, "P1MDOUT"}, {0xA6, 15, "P2MDOUT"},
    {0xA7, 15, "P3MDOUT"}, {0xAD, 15, "P1MDIN"}, {0xB7, 15, "FLACL"}, {0xC8, 15, "P4"},
    {0xD8, 15, "P5"}, {0xE1, 15, "XBR0"}, {0xE2, 15, "XBR1"}, {0xE3, 15, "XBR2"},
    {0xE8, 15, "P6"}, {0xF8, 15, "P7"},
};

// Derivatives 0x48-0x4B only, before the family-7 list. MAC0BH, the high byte of the B
// operand, is our name for 0x92.
constexpr PagedSfrName kFamily7Mac[] = {
    // page 3
    {0xC1, 3, "MAC0AL"}, {0xC2, 3, "MAC0AH"}, {0x91, 3, "MAC0BL"}, {0x92, 3, "MAC0BH"},
    {0xCE, 3, "MAC0RNDL"}, {0xCF, 3, "MAC0RNDH"}, {0x93, 3, "MAC0GR0"}, {0x94, 3, "MAC0GR1"},
    {0x95, 3, "MAC0GR2"}, {0x96, 3, "MAC0GR3"}, {0x97, 3, "MAC0OVR"}, {0xC0, 3, "MAC0STA"},
    {0xC3, 3, "MAC0CN"},
};

// Adds the names to the end of the list in address and page order, leaving whatever the list
// already holds in place and unsorted. selectSfrNameTable relies on this for family 7, where other
// entries are already in the list. An empty span adds nothing.
void appendOrdered(std::span<const PagedSfrName> names, CPagedSfrList &list)
{
    // The source arrays are constant and grouped by page for reading, so the sort works on a copy.
    std::vector<PagedSfrName> ordered(names.begin(), names.end());
    // A stable sort keeps entries with equal address and page in their source order, so the result
    // is the same with any standard library. That matters because FindName returns the first
    // match.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const PagedSfrName &a, const PagedSfrName &b) {
                         // Compares by address and looks at the page only on a tie. In family 5
                         // the entries for 0x88 come out as TCON, CPT0CN, CPT1CN and CPT2CN for
                         // pages 0 to 3, followed by TMOD, the page 0 entry of 0x89. An every-page
                         // entry, with page 256, would sort behind numbered pages of the same
                         // address.
                         return a.address != b.address ? a.address < b.address : a.page < b.page;
                     });
    for (const PagedSfrName &entry : ordered)
        list.Add(entry.name, entry.address, entry.page);
}

} // namespace

// Appends without checking for duplicates or for the range of address and page, so the order of
// the calls is the order of the list. If the same address and page are added twice, both entries
// stay and can be reached through GetAt, but FindName sees only the first.
void CPagedSfrList::Add(std::string name, std::uint32_t address, std::uint32_t page)
{
    m_entries.push_back({std::move(name), address, page});
}

// Gives null once the index reaches the number of entries, so a caller can walk the list by
// counting up from 0 until it gets null. The pointer leads into the list's own storage, so do not
// keep it across a later Add or clear.
const PagedSfrEntry *CPagedSfrList::GetAt(std::size_t index) const
{
    return index < m_entries.size() ? &m_entries[index] : nullptr;
}

// Matches the page exactly and gives 256 no special treatment. With the family 5 list, 0x88 on
// page 2 gives CPT1CN, but 0x80 on page 0 gives nothing, because P0 is stored under page 256. A
// caller that knows only the current page has to ask a second time with 256 to find the registers
// seen on every page. The returned view refers to the stored entry, so it must not outlive that
// entry.
std::optional<std::string_view> CPagedSfrList::FindName(std::uint32_t address,
                                                       std::uint32_t page) const
{
    // A plain scan from the front, because the list need not be sorted: for family 7 the
    // kFamily7Mac entries come first and begin with 0xC1, 0xC2, 0x91. A binary search would miss
    // names there.
    for (const PagedSfrEntry &entry : m_entries) {
        if (entry.address == address && entry.page == page)
            return std::string_view(entry.name);
    }
    return std::nullopt;
}

// The 21 registers of the plain 8051, as address and name pairs and not as a 128-slot table. It is
// separate from kCoreNames: it has P1, P2, P3, SCON and SBUF, which the core leaves to the family
// lists, and lacks later additions such as CKCON and RSTSRC. selectSfrNameTable does not use it.
std::span<const SfrName> base8051SfrNames()
{
    // Static storage is needed because the function returns a span, which does not own its
    // elements. With an ordinary local array the span would dangle as soon as the function
    // returned.
    static constexpr SfrName kBase8051[] = {
        {0x80, "P0"},   {0x81, "SP"},   {0x82, "DPL"},  {0x83, "DPH"},  {0x87, "PCON"},
        {0x88, "TCON"}, {0x89, "TMOD"}, {0x8A, "TL0"},  {0x8B, "TL1"},  {0x8C, "TH0"},
        {0x8D, "TH1"},  {0x90, "P1"},   {0x98, "SCON"}, {0x99, "SBUF"}, {0xA0, "P2"},
        {0xA8, "IE"},   {0xB0, "P3"},   {0xB8, "IP"},   {0xD0, "PSW"},  {0xE0, "ACC"},
        {0xF0, "B"},
    };
    return kBase8051;
}

// Gives a table by its letter, for callers that already know which one they want and have no
// family code. The reference is to the same object that selectSfrNameTable points to, so addresses
// obtained in the two ways can be compared.
const SfrNameTable &staticSfrNameTable(StaticSfrTable which)
{
    // There is no default label, so compilers that check switches over enumerations can warn when
    // a new StaticSfrTable value has no case.
    switch (which) {
    case StaticSfrTable::A: return kTableA;
    case StaticSfrTable::B: return kTableB;
    case StaticSfrTable::C: return kTableC;
    case StaticSfrTable::D: return kTableD;
    case StaticSfrTable::E: return kTableE;
    case StaticSfrTable::F: return kTableF;
    case StaticSfrTable::G: return kTableG;
    case StaticSfrTable::H: return kTableH;
    }
    // Reached only when the argument holds a value outside the eight cases above, for example
    // after a cast from an integer. Such a value yields the first table and is not reported as an
    // error.
    return kTableA;
}

// Returns the list as written, grouped by page. The address order exists only in a CPagedSfrList
// filled by selectSfrNameTable, so a caller that needs that order must sort for itself.
std::span<const PagedSfrName> family5PagedNames()
{
    return kFamily5;
}

// Both ends of each range are included: 0x43 gives the first list, 0x44 the second, and 0x3F or
// 0x48 an empty span. Empty means that the derivative is not known in family 6, and
// selectSfrNameTable turns it into a false result.
std::span<const PagedSfrName> family6PagedNames(std::uint8_t derivative)
{
    if (derivative >= 0x40 && derivative <= 0x43)
        return kFamily6First;
    if (derivative >= 0x44 && derivative <= 0x47)
        return kFamily6Second;
    return {};
}

std::span<const PagedSfrName> family7PagedNames()
{
    return kFamily7;
}

// Takes no derivative and does no check, so the caller must make sure that the part is one of 0x48
// to 0x4B. selectSfrNameTable makes that test itself before it uses these entries.
std::span<const PagedSfrName> family7MacPagedNames()
{
    return kFamily7Mac;
}

// Leaves one of three states. For a family with a fixed table, table is set and the list is empty;
// for families 5, 6 and 7, table is null and the list holds the names; otherwise both are empty.
// The result says whether the code is known, not whether names were found: family 11 returns true
// with no names at all. Callers therefore have to test table for null even after true. The
// derivative matters only for families 6 and 7.
bool selectSfrNameTable(std::uint16_t family, std::uint8_t derivative,
                        const SfrNameTable *&table, CPagedSfrList &list)
{
    // Both outputs are reset before the family is looked at, so names from an earlier call with
    // the same variables cannot survive. Without the clear, a second call would append to the old
    // list, and FindName could return a name from the previous device.
    table = nullptr;
    list.clear();
    switch (family) {
    case 0:
    case 2: table = &kTableA; return true;
    case 1: table = &kTableB; return true;
    case 3: table = &kTableC; return true;
    case 4: table = &kTableD; return true;
    case 8: table = &kTableE; return true;
    case 9: table = &kTableF; return true;
    case 10: table = &kTableG; return true;
    case 13: table = &kTableH; return true;
    case 5: appendOrdered(kFamily5, list); return true;
    case 6: {
        const std::span<const PagedSfrName> names = family6PagedNames(derivative);
        appendOrdered(names, list);
        // With an unknown derivative the span is empty, the call above has added nothing, and the
        // result is false. For derivative 0x48 in family 6 the caller gets false, a null table and
        // an empty list.
        return !names.empty();
    }
    case 7:
        // The multiply-accumulate unit's registers come first, in their own order.
        if (derivative >= 0x48 && derivative <= 0x4B) {
            // Added one by one and not through appendOrdered, which would sort them and move
            // MAC0BL at 0x91 ahead of MAC0AL at 0xC1.
            for (const PagedSfrName &entry : kFamily7Mac)
                list.Add(entry.name, entry.address, entry.page);
        }
        // Runs for every derivative, so a family 7 part outside 0x48 to 0x4B still gets the full
        // common list and a true result; it only lacks the MAC0 names.
        appendOrdered(kFamily7, list);
        return true;
    default: break;
    }
    // The newer families have no name table; 29, 30, 35 and the unknown codes are not known here.
    constexpr FamilySet kWithoutTable = families("11, 12, 14-28, 31-34, 36-54, 56");
    // Separates a known family that has no names from a code that is not known. Family 12 is in
    // the set and gives true, while 29 and 55 are not and give false; in both cases table is null
    // and the list is empty. A family that later gets a table needs its own case above, which
    // returns before this test is reached.
    return kWithoutTable.contains(family);
}

} // namespace qm::devices
