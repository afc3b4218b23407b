/*
 * Answers per-family and per-derivative questions from constant tables: code memory layout, RAM
 * size, breakpoint and external-memory registers, halt-snapshot addresses and built-in lock
 * addresses. Family and derivative sets are written as range strings, and the lookups scan the
 * rows from the top and take the first match, giving a null pointer when none fits. Two functions
 * write into a caller's structure instead: one fills the halt register map from defaults plus
 * family changes, the other puts lock addresses into a device record, either from its own table or
 * through the memory map lookup. Nothing here holds mutable state, so calls need no order.
 */
#include "devices/family_tables.h"

#include <algorithm>

namespace qm::devices {

namespace {

// Columns: family, derivative ids, code size, page, lock sector, reserved start and end,
// read lock, write lock, scratch size, scratch start, address width, flash scale.
constexpr MemoryMapRow kMemoryMap[] = {
    {0, ids("all"), 32896, 512, 4096, 0x7E00, 0x7FFF, 0x7DFF, 0x7DFE, 0, 0, 16, 6},
    {1, ids("all"), 8320, 512, 1024, 0x1E00, 0x1FFF, 0x1DFF, 0x1DFE, 0, 0, 16, 6},
    {2, ids("0x00-0x05, 0x16-0x1B"),
        32896, 512, 4096, 0x7E00, 0x7FFF, 0x7DFF, 0x7DFE, 0, 0, 16, 6},
    {2, ids("0x24-0x25"), 32896, 512, 4096, 0x3E00, 0x7FFF, 0x3DFF, 0x3DFE, 0, 0, 16, 6},
    {3, ids("0x1C-0x1F, 0x28, 0x2A"),
        65536, 512, 8192, 0xFE00, 0xFFFF, 0xFDFF, 0xFDFE, 128, 0, 16, 1},
    {3, ids("0x29, 0x2B"), 32768, 512, 8192, 0x8000, 0xFFFF, 0x7FFF, 0x7FFE, 128, 0, 16, 1},
    {4, ids("0x20-0x23"), 8192, 512, 8192, 0x1E00, 0x1FFF, 0x1DFF, 0x1DFF, 0, 0, 16, kUnchanged},
    {4, ids("0x26"), 4096, 512, 4096, 0x1000, 0x1FFF, 0xFFF, 0xFFF, 0, 0, 16, kUnchanged},
    {4, ids("0x27"), 2048, 512, 2048, 0x800, 0x1FFF, 0x7FF, 0x7FF, 0, 0, 16, kUnchanged},
    {5, ids("0x30-0x35"), 65536, 512, 8192, 0xFE00, 0xFFFF, 0xFDFF, 0xFDFE, 128, 0, 16, 1},
    {5, ids("0x36-0x37"), 32768, 512, 8192, 0x8000, 0xFFFF, 0x7FFF, 0x7FFE, 128, 0, 16, 1},
    {6, ids("0x40-0x45"), 65536, 512, 8192, 0xFC00, 0xFFFF, 0xFBFF, 0xFBFE, 128, 0, 16, 1},
    {6, ids("0x46-0x47"), 32768, 512, 8192, 0x8000, 0xFFFF, 0x7FFF, 0x7FFE, 128, 0, 16, 1},
    {7, ids("0x48-0x4F, 0x6B-0x6C"),
        131072, 1024, 16384, 0x1FC00, 0x1FFFF, 0x1FBFF, 0x1FBFE, 256, 0, 17, 49},
    {7, ids("0x6D-0x6E"), 65536, 1024, 16384, 0x10000, 0x1FFFF, 0xFFFF, 0xFFFE, 256, 0, 17, 49},
    {8, ids("0x38-0x39, 0x50-0x51"),
        16384, 512, 512, 0x3E00, 0x3FFF, 0x3DFF, 0x3DFF, 0, 0, 16, kUnchanged},
    {8, ids("0x52-0x53, 0x7B-0x7C"),
        8192, 512, 512, 0x2000, 0x3FFF, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {9, ids("all"), 16384, 512, 512, 0x3E00, 0x3FFF, 0x3DFF, 0x3DFF, 0, 0, 16, kUnchanged},
    {10, ids("0x2C-0x2D"), 4096, 512, 512, 0x1000, 0x1FFF, 0xFFF, 0xFFF, 0, 0, 16, kUnchanged},
    {10, ids("0x2E-0x2F"), 2048, 512, 512, 0x800, 0x1FFF, 0x7FF, 0x7FF, 0, 0, 16, kUnchanged},
    {10, ids("0x60-0x61, 0xB0"),
        8192, 512, 512, 0x1E00, 0x1FFF, 0x1DFF, 0x1DFF, 0, 0, 16, kUnchanged},
    {11, ids("all"), 8192, 512, 512, 0x1E00, 0x1FFF, 0x1DFF, 0x1DFF, 0, 0, 16, kUnchanged},
    {12, ids("0x67-0x68, 0x6F-0x70, 0xD0-0xD1"),
        32768, 512, 512, 0x7E00, 0x7FFF, 0x7DFF, 0x7DFF, 0, 0, 16, 6},
    {12, ids("0x69-0x6A, 0x71-0x72, 0xD2-0xD3"),
        16384, 512, 512, 0x4000, 0x7FFF, 0x3FFF, 0x3FFF, 0, 0, 16, 6},
    {13, ids("all"), 16384, 512, 512, 0x3E00, 0x3FFF, 0x3DFF, 0x3DFF, 0, 0, 16, kUnchanged},
    {14, ids("0x73-0x74"), 32768, 512, 512, 0x7E00, 0x7FFF, 0x7DFF, 0x7DFF, 0, 0, 16, 6},
    {14, ids("0x75-0x78"), 16384, 512, 512, 0x4000, 0x7FFF, 0x3FFF, 0x3FFF, 0, 0, 16, 6},
    {15, ids("0x5A, 0x5C-0x5D, 0x7D, 0x7F, 0x81, 0x83"),
        65536, 512, 512, 0xFC00, 0xFFFF, 0xFBFF, 0xFBFF, 128, 0, 16, kUnchanged},
    {15, ids("0x5B, 0x7E, 0x80, 0x82, 0x84, 0xAE-0xAF"),
        32768, 512, 512, 0x8000, 0xFFFF, 0x7FFF, 0x7FFF, 0, 0, 16, kUnchanged},
    {15, ids("0xC1"), 65536, 512, 512, 0xFC00, 0xFFFF, 0xFBFF, 0xFBFF, 0, 0, 16, kUnchanged},
    {16, ids("0x85-0x86"), 8192, 512, 8192, 0x1E00, 0x1FFE, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {16, ids("0x87-0x88"), 4096, 512, 4096, 0x1000, 0x1FFE, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {16, ids("0x89-0x8A"), 2048, 512, 2048, 0x800, 0x1FFE, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {17, ids("0x8B-0x8C, 0x91-0x92, 0x97-0x98, 0xD0-0xD1, 0xD6-0xD7"),
        8192, 512, 8192, 0x1E00, 0x1FFF, 0x1DFF, 0x1DFF, 0, 0, 16, kUnchanged},
    {17, ids("0x8D-0x8E, 0x93-0x94, 0x99-0x9A, 0xD2-0xD3, 0xD8-0xD9"),
        4096, 512, 4096, 0x1000, 0x1FFF, 0xFFF, 0xFFF, 0, 0, 16, kUnchanged},
    {17, ids("0x8F-0x90, 0x95-0x96, 0x9B-0x9C, 0xD4-0xD5, 0xDA-0xDB"),
        2048, 512, 2048, 0x800, 0x1FFF, 0x7FF, 0x7FF, 0, 0, 16, kUnchanged},
    {18, ids("0x3A-0x3F, 0x5F, 0x79"),
        32768, 1024, 1024, 0x7E00, 0x7FFF, 0x7BFF, 0x7BFF, 0, 0, 16, kUnchanged},
    {18, ids("0x7A, 0x9D"),
        16384, 1024, 1024, 0x4000, 0x7FFF, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {19, ids("0xA0-0xA3, 0xA6-0xA7"),
        16384, 512, 16384, 0x3E00, 0x3FFE, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {19, ids("0xA4-0xA5"), 8192, 512, 8192, 0x1E00, 0x3FFE, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {20, ids("all"), 16384, 512, 512, 0x3E00, 0x3FFF, 0x3DFF, 0x3DFF, 0, 0, 16, kUnchanged},
    {21, ids("all"),
        65536, 1024, 1024, 0xFC00, 0xFFFF, 0xFBFF, 0xFBFF, 1024, 0xFC00, 16, kUnchanged},
    {22, ids("0x01-0x03, 0x56, 0x5E, 0xD0, 0xD2, 0xD4, 0xE0, 0xE2, 0xE4"),
        65536, 1024, 1024, 0xFC00, 0xFFFF, 0xFBFF, 0xFBFF, 1024, 0, 16, kUnchanged},
    {22, ids("0x04-0x06, 0xB1, 0xB3, 0xD1, 0xD3, 0xD5, 0xE1, 0xE3, 0xE5"),
        32768, 1024, 1024, 0x8000, 0xFFFF, 0x7FFF, 0x7FFF, 1024, 0, 16, kUnchanged},
    {22, ids("0x09"), 16384, 1024, 1024, 0x4000, 0xFFFF, 0x3FFF, 0x3FFF, 1024, 0, 16, kUnchanged},
    {23, ids("0xB4-0xB5"), 8192, 512, 8192, 0x1E00, 0x1FFE, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {23, ids("0xB6-0xB7"), 4096, 512, 8192, 0x1000, 0x1FFE, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {23, ids("0xB8-0xB9"), 2048, 512, 8192, 0x800, 0x1FFE, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {24, ids("all"), 16384, 512, 512, 0x3E00, 0x3FF7, 0x3FF8, 0x3FF8, 128, 0, 16, kUnchanged},
    {25, ids("0x00-0xBA, 0xBC-0xFF"),
        16384, 512, 512, 0x3E00, 0x3FF7, 0x3FF8, 0x3FF8, 128, 0, 16, kUnchanged},
    {25, ids("0xBB"), 8192, 512, 512, 0x3E00, 0x3FF7, 0x3FF8, 0x3FF8, 128, 0, 16, kUnchanged},
    {26, ids("all"), 8192, 512, 512, 0x1E00, 0x1FF7, 0x1FF8, 0x1FF8, 128, 0, 16, kUnchanged},
    {27, ids("all"), 2048, 512, 2048, 0x600, 0x7FE, 0x7FF, 0x7FF, 0, 0, 16, kUnchanged},
    {28, ids("0xD0-0xD3, 0xD8-0xD9"),
        65536, 512, 512, 0xFC00, 0xFFFF, 0xFBFF, 0xFBFF, 0, 0, 16, kUnchanged},
    {28, ids("0xD4-0xD7, 0xDA-0xDB"),
        32768, 512, 512, 0x8000, 0xFFFF, 0x7FFF, 0x7FFF, 0, 0, 16, kUnchanged},
    {29, ids("all"), 16384, 512, 512, 0x3E00, 0x3FFF, 0x3DFF, 0x3DFF, 0, 0, 16, kUnchanged},
    {30, ids("0xD0-0xD1, 0xD4-0xD5"),
        16384, 512, 512, 0x3C00, 0x41FF, 0x3BFF, 0x3BFF, 0, 0, 16, kUnchanged},
    {30, ids("0xD2-0xD3, 0xD6-0xD7, 0xE0-0xE1"),
        16384, 512, 512, 0x4000, 0x41FF, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {30, ids("0xD8-0xDF"), 8192, 512, 512, 0x2000, 0x41FF, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {31, ids("0xD0-0xD1, 0xD5, 0xD7, 0xD9, 0xE1, 0xE3, 0xE5"),
        8192, 512, 512, 0x2000, 0x3FFF, 0x1FFF, 0x1FFF, 512, 0, 16, kUnchanged},
    {31, ids("0xD2-0xD4, 0xD6, 0xD8, 0xE0, 0xE2, 0xE4"),
        16384, 512, 512, 0x3C00, 0x3FFF, 0x3BFF, 0x3BFF, 512, 0, 16, kUnchanged},
    {32, ids("0xD0-0xD3, 0xD8-0xD9, 0xDC"),
        131072, 512, 16384, 0x1FC00, 0x1FFFF, 0x1FBFF, 0x1FBFF, 0, 0, 17, 49},
    {32, ids("0xD4-0xD7, 0xDA-0xDB"),
        98304, 512, 16384, 0x18000, 0x1FFFF, 0x17FFF, 0x17FFF, 0, 0, 17, 49},
    {33, ids("0xD0-0xD3"), 16384, 512, 512, 0x3C00, 0x3FFF, 0x3BFF, 0x3BFF, 0, 0, 16, kUnchanged},
    {33, ids("0xD4-0xD7"), 8192, 512, 512, 0x2000, 0x3FFF, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {34, ids("0x01, 0x03, 0xE8-0xEB"),
        16384, 512, 512, 0x3C00, 0x7FFF, 0x3BFF, 0x3BFF, 0, 0, 16, kUnchanged},
    {34, ids("0xD0-0xD3, 0xD8-0xDB, 0xE0-0xE3"),
        32768, 512, 512, 0x7E00, 0x7FFF, 0x7BFF, 0x7BFF, 0, 0, 16, kUnchanged},
    {34, ids("0xD4-0xD7, 0xDC-0xDF, 0xE4-0xE7"),
        16384, 512, 512, 0x4000, 0x7FFF, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {34, ids("0xEC-0xEF"), 8192, 512, 512, 0x2000, 0x7FFF, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {35, ids("0xD0-0xDB"), 16384, 512, 512, 0x4000, 0x41FF, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {35, ids("0xDC-0xED"), 8192, 512, 512, 0x4000, 0x41FF, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {35, ids("0xEE-0xF3"), 4096, 512, 512, 0x4000, 0x41FF, 0xFFF, 0xFFF, 0, 0, 16, kUnchanged},
    {36, ids("all"), 32768, 512, 512, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 16, kUnchanged},
    {37, ids("0x01-0x03, 0x0A, 0x21, 0x23, 0x40, 0x50, 0xD0-0xD4, 0xD6, 0xD9-0xDA, 0xE0-0xE4, "
             "0xE6, 0xE9-0xEA"),
        8192, 512, 512, 0x2000, 0x3FFF, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {37, ids("0x06, 0xD5, 0xD7, 0xDB-0xDC, 0xE5, 0xE7, 0xEB-0xEC"),
        4096, 512, 512, 0x1000, 0x3FFF, 0xFFF, 0xFFF, 0, 0, 16, kUnchanged},
    {37, ids("0x09, 0xD8, 0xE8"),
        2048, 512, 2048, 0x800, 0x1FFF, 0x7FF, 0x7FF, 0, 0, 16, kUnchanged},
    {38, ids("0xD0"), 16384, 512, 16384, 0x3E00, 0x3FFE, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {39, ids("all"), 2048, 512, 2048, 0x800, 0x1FFF, 0x7FF, 0x7FF, 0, 0, 16, kUnchanged},
    {40, ids("0x60-0x62, 0xD0-0xD1, 0xD4-0xD5, 0xD8-0xD9, 0xE8-0xE9"),
        65536, 512, 512, 0xFC00, 0xFFFF, 0xFBFF, 0xFBFF, 0, 0, 16, kUnchanged},
    {40, ids("0x63-0x65, 0xD2-0xD3, 0xD6-0xD7, 0xDA-0xDB, 0xEA-0xEB"),
        32768, 512, 512, 0x8000, 0xFFFF, 0x7FFF, 0x7FFF, 0, 0, 16, kUnchanged},
    {40, ids("0xDC, 0xEC"), 16384, 512, 512, 0x4000, 0xFFFF, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {41, ids("0xD0-0xD2"), 16384, 512, 512, 0x4000, 0x41FF, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {41, ids("0xE0-0xE2, 0xE5-0xE7, 0xFC-0xFE"),
        16384, 512, 512, 0x4000, 0x83FF, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {41, ids("0xF0-0xF2, 0xF5-0xFB"),
        32768, 512, 512, 0x8000, 0x83FF, 0x7FFF, 0x7FFF, 0, 0, 16, kUnchanged},
    {42, ids("0xD0-0xD3, 0xE0, 0xE4, 0xE8, 0xEC, 0xF0, 0xF4, 0xF8, 0xFC"),
        131072, 1024, 16384, 0x20000, 0x2FFFF, 0x1FFFF, 0x1FFFF, 0, 0, 17, 49},
    {42, ids("0xD4-0xD5, 0xE1, 0xE5, 0xE9, 0xED, 0xF1, 0xF5, 0xF9, 0xFD"),
        65536, 1024, 16384, 0x10000, 0x1FFFF, 0xFFFF, 0xFFFF, 0, 0, 17, 49},
    {42, ids("0xD6-0xD7, 0xE2, 0xE6, 0xEA, 0xEE, 0xF2, 0xF6, 0xFA, 0xFE"),
        32768, 1024, 16384, 0x8000, 0xFFFF, 0x7FFF, 0x7FFF, 0, 0, 17, 49},
    {42, ids("0xD8-0xD9, 0xE3, 0xE7, 0xEB, 0xEF, 0xF3, 0xF7, 0xFB, 0xFF"),
        16384, 1024, 16384, 0x4000, 0x7FFF, 0x3FFF, 0x3FFF, 0, 0, 17, 49},
    {43, ids("0xD0-0xD3, 0xE0-0xE1"),
        16384, 512, 512, 0x4000, 0x43FF, 0x3FFF, 0x3FFF, 0, 0, 16, kUnchanged},
    {43, ids("0xD4-0xD7, 0xE4-0xE5"),
        8192, 512, 512, 0x2000, 0x43FF, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {43, ids("0xD8-0xD9"), 4096, 512, 512, 0x1000, 0x43FF, 0xFFF, 0xFFF, 0, 0, 16, kUnchanged},
    {44, ids("0xE0, 0xE2"),
        65536, 512, 512, 0xFE00, 0xFFF7, 0xFFF8, 0xFFF8, 128, 0, 16, kUnchanged},
    {44, ids("0xE1, 0xE3"),
        32768, 512, 512, 0x8000, 0xFFF7, 0xFFF8, 0xFFF8, 128, 0, 16, kUnchanged},
    {45, ids("all"), 65536, 512, 512, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 16, kUnchanged},
    {46, ids("0xD0, 0xD5"), 32768, 512, 512, 0x8000, 0x83FF, 0x7FFF, 0x7FFF, 0, 0, 16, kUnchanged},
    {46, ids("0xE0, 0xE5"), 40960, 512, 512, 0xA000, 0xA3FF, 0x9FFF, 0x9FFF, 0, 0, 16, kUnchanged},
    {47, ids("all"), 2560, 512, 512, 0x800, 0xA00, 0x7F7, 0x7F7, 0, 0, 16, kUnchanged},
    {48, ids("0x01-0x03, 0x11-0x13, 0x21-0x23, 0x31-0x33, 0xD0, 0xD3, 0xE0, 0xE3, 0xF0, 0xF3"),
        8192, 512, 512, 0x2000, 0x21FF, 0x1FFF, 0x1FFF, 0, 0, 16, kUnchanged},
    {48, ids("0x05, 0x25, 0x34-0x36, 0xD1, 0xD4, 0xE1, 0xE4, 0xF1, 0xF4"),
        4096, 512, 512, 0x1000, 0x21FF, 0xFFF, 0xFFF, 0, 0, 16, kUnchanged},
    {48, ids("0x08, 0x28, 0x37-0x39, 0xD2, 0xD5, 0xE2, 0xE5, 0xF2, 0xF5"),
        2048, 512, 512, 0x800, 0x21FF, 0x7FF, 0x7FF, 0, 0, 16, kUnchanged},
    {49, ids("all"), 2048, 512, 2048, 0x600, 0x7FE, 0x7FF, 0x7FF, 0, 0, 16, kUnchanged},
    {50, ids("all"), 65536, 512, 512, 0xFC00, 0xFFBF, 0xFBFF, 0xFBBF, 0, 0, 16, kUnchanged},
    {51, ids("0xE4"), 65536, 512, 512, 0xFE00, 0xFFF7, 0xFFF8, 0xFFF8, 128, 0, 16, kUnchanged},
    {52, ids("all"), 65536, 512, 512, 0xFC00, 0xFFBF, 0xFBFF, 0xFBFF, 0, 0, 16, kUnchanged},
    {53, ids("all"), 8192, 512, 8192, 0x1F00, 0x1FFF, 0x1EFF, 0x1EFF, 0, 0, 16, kUnchanged},
    {54, ids("all"), 65536, 512, 512, 0xFC00, 0xFFBF, 0xFBFF, 0xFBFF, 0, 0, 16, kUnchanged},
    {56, ids("all"), 8192, 512, 8192, 0x1F00, 0x1FFF, 0x1EFF, 0x1EFF, 0, 0, 16, kUnchanged},
};

// Kept apart from the memory map because parts with the same code layout can differ in RAM:
// derivatives 0x5A and 0x5C of family 15 share a memory map row, yet have 4096 and 65536 here. A
// row with 0 is a real answer and differs from having no row. Family 1 lists only some
// derivatives, so 0x09 has a memory map row but no RAM row.
constexpr RamRow kRam[] = {
    {families("0, 4, 16-17, 27, 39, 47, 49, 53, 56"), ids("all"), 0},
    {families("37"), ids("all"), 256},
    {families("10-11, 20, 23, 29, 31"), ids("all"), 512},
    {families("8, 13-14, 19, 38, 43"), ids("all"), 1024},
    {families("9, 12, 50, 54"), ids("all"), 2048},
    {families("22, 30, 52"), ids("all"), 4096},
    {families("46"), ids("all"), 6144},
    {families("42"), ids("all"), 8192},
    {families("3, 5-7, 18, 21, 24-26, 32-34, 36, 44-45, 51"), ids("all"), 65536},
    {families("1"), ids("0x08, 0x10, 0x14"), 1024},
    {families("1"), ids("0x0E-0x0F, 0x12-0x13"), 0},
    {families("2"), ids("0x00-0x05"), 0},
    {families("2"), ids("0x16-0x1B"), 2048},
    {families("2"), ids("0x24-0x25"), 1024},
    {families("15"), ids("0x5A, 0x5D, 0x7F, 0x83, 0xC1"), 4096},
    {families("15"), ids("0x5B, 0x80, 0x84, 0xAF"), 2048},
    {families("15"), ids("0x5C, 0x7D-0x7E, 0x81-0x82, 0xAE"), 65536},
    {families("28"), ids("0xD0-0xDB"), 4096},
    {families("35"), ids("0xD0-0xE7"), 256},
    {families("35"), ids("0xE8-0xF3"), 0},
    {families("40"), ids("0x60, 0x63, 0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xE8, 0xEA"), 65536},
    {families("40"), ids("0x61-0x62, 0xD1, 0xD5, 0xD9, 0xE9"), 4096},
    {families("40"), ids("0x64-0x65, 0xD3, 0xD7, 0xDB-0xDC, 0xEB-0xEC"), 2048},
    {families("41"), ids("0xD0-0xD2, 0xFC-0xFE"), 4096},
    {families("41"), ids("0xE0-0xE2, 0xE5-0xE7, 0xF0-0xF2, 0xF5-0xFB"), 8192},
    {families("48"),
     ids("0x01-0x03, 0x05, 0x11-0x13, 0x21-0x23, 0x25, 0x31-0x36, 0xD0-0xD1, 0xD3-0xD4, "
         "0xE0-0xE1, 0xE3-0xE4, 0xF0-0xF1, 0xF3-0xF4"),
     256},
    {families("48"), ids("0x08, 0x28, 0x37-0x39, 0xD2, 0xD5, 0xE2, 0xE5, 0xF2, 0xF5"), 0},
};

// The position within the four addresses carries meaning: 0xD2 comes first for family 4 but last
// for family 8, so the values must not be sorted. Families 0-3, 5-7 and 36 are known families
// without a row, and a lookup for them gives null.
constexpr BreakpointRegisterRow kBreakpointRegisters[] = {
    {families("4, 16, 19, 23, 27, 38"), {0xD2, 0xD4, 0xD6, 0xDD}},
    {families("8-14, 17, 20, 22, 29, 31, 37, 41, 46, 48, 50, 52, 54"), {0x85, 0xAB, 0xCE, 0xD2}},
    {families("15, 18, 21, 24-26, 30, 40, 44, 51"), {0xCC, 0xCE, 0xD4, 0xD6}},
    {families("28, 32-34, 39"), {0xCA, 0xCC, 0xD2, 0xD4}},
    {families("35"), {0xD9, 0xDB, 0xDD, 0xED}},
    {families("42"), {0x8D, 0xAB, 0xCE, 0xD2}},
    {families("43"), {0x85, 0xAB, 0xD4, 0xD2}},
    {families("45"), {0xE2, 0xEA, 0xF2, 0xFA}},
    {families("47, 49"), {0x85, 0xD5, 0xCE, 0xD2}},
    {families("53"), {0xF1, 0xF3, 0xF9, 0xFB}},
    {families("56"), {0xC9, 0xCB, 0xF9, 0xFB}},
};

// Families 0-7, 16, 27, 36, 47 and 49 have no row although they are known, so callers have to
// handle a null result. As with the breakpoint registers, the order of the addresses in a row
// matters.
constexpr ExternalMemoryRegisterRow kExternalMemoryRegisters[] = {
    {families("8-14, 17, 19-23, 28, 29, 31-34, 37-39, 41, 45, 46, 48, 50, 52-54"),
     {0xAD, 0xC7, 0x84}},
    {families("15, 18, 30, 35"), {0xC6, 0xC7, 0xC5}},
    {families("24-26, 40, 44, 51"), {0x8F, 0xC7, 0x84}},
    {families("42"), {0xAD, 0xC7, 0x8C}},
    {families("43"), {0xC3, 0xC4, 0x84}},
    {families("56"), {0xAE, 0xAF, 0xBF}},
};

// One exception to a slot's default in the halt register map: the families it applies to and the
// address they use instead.
struct HaltSlotChange
{
    FamilySet families;
    // A plain byte with no "leave alone" value, so 0 is written like any other number. Family 7
    // relies on this: its savedExtra1 becomes 0, while families 5 and 6 get 0x2A.
    std::uint8_t value;
};

// Describes one byte of HaltRegisterMap: which member it is, what it starts as and which families
// differ. applyHaltRegisterMap interprets these rows, so a new family difference usually needs
// only a table entry.
struct HaltSlotRow
{
    // A pointer to member lets one loop write every slot. It fits only members of type
    // std::uint8_t.
    std::uint8_t HaltRegisterMap::*slot;
    // Wider than the slot so that kUnchanged can be told apart from byte values, including 0,
    // which several rows use as a true default.
    std::int16_t first;  // kUnchanged: only the families below set the slot
    // Entries left out are value-initialized, so the scan depends on a default FamilySet
    // containing no family; otherwise that family's slot would be set to 0. The savedSfrA9 row
    // already uses all four places, and a fifth change there needs a larger array.
    std::array<HaltSlotChange, 4> changes;
};

// Each slot has just one row, so the order of rows does not matter. Related slots move together:
// for families 39, 45, 53 and 56, acc, psw, r0, r1, r2 and dptr go from 0x22-0x27 to 0x39-0x3E,
// each 0x17 higher, while pc stays at 0x20. The same address can serve different slots by family:
// 0x2A is savedExtra1 for families 5 and 6 but codeBank for family 7.
constexpr HaltSlotRow kHaltSlots[] = {
    {&HaltRegisterMap::xdataControl, 0x32, {{{families("5-7"), 0x31}}}},
    {&HaltRegisterMap::debugControl, 0x2D, {{{families("5-7"), 0x2E}}}},
    {&HaltRegisterMap::pc, 0x20, {}},
    {&HaltRegisterMap::dptr, 0x27, {{{families("39, 45, 53, 56"), 0x3E}}}},
    {&HaltRegisterMap::r0, 0x24, {{{families("39, 45, 53, 56"), 0x3B}}}},
    {&HaltRegisterMap::r1, 0x25, {{{families("39, 45, 53, 56"), 0x3C}}}},
    {&HaltRegisterMap::r2, 0x26, {{{families("39, 45, 53, 56"), 0x3D}}}},
    {&HaltRegisterMap::acc, 0x22, {{{families("39, 45, 53, 56"), 0x39}}}},
    {&HaltRegisterMap::psw, 0x23, {{{families("39, 45, 53, 56"), 0x3A}}}},
    {&HaltRegisterMap::sfrPage, kUnchanged,
     {{{families("5-7, 19, 22-26, 31, 37, 38, 44, 51"), 0x29},
       {families("15, 18, 21, 30, 35, 40"), 0x2C},
       {families("42"), 0x35}}}},
    {&HaltRegisterMap::savedExtra1, kUnchanged, {{{families("5, 6"), 0x2A}, {families("7"), 0}}}},
    {&HaltRegisterMap::codeBank, 0,
     {{{families("7"), 0x2A}, {families("32"), 0x2D}, {families("42"), 0x36}}}},
    {&HaltRegisterMap::watchEnable0, 0x2A, {{{families("5-7"), 0x2B}}}},
    {&HaltRegisterMap::watchEnable1, 0x2C, {{{families("5-7"), 0x2D}}}},
    {&HaltRegisterMap::watchSlot0, 0x3D, {}},
    {&HaltRegisterMap::watchSlot1, 0x3A, {}},
    {&HaltRegisterMap::watchSlot2, 0x37, {}},
    {&HaltRegisterMap::watchSlot3, 0x34, {}},
    {&HaltRegisterMap::pagedSfrNames, 0, {{{families("5-7"), 0x7C}}}},
    {&HaltRegisterMap::savedSfrA9, 0,
     {{{families("15, 18, 20, 21, 29, 30, 40"), 0x2B},
       {families("28, 32-34"), 0x2C},
       {families("10-12, 14, 17, 22, 31, 37, 43, 48, 52, 54"), 0x33},
       {families("42, 47, 50"), 0x34}}}},
    {&HaltRegisterMap::savedExtra2, 0, {{{families("41, 46"), 0x2B}}}},
    {&HaltRegisterMap::savedSfr8F, 0,
     {{{families("5-7"), 0x33},
       {families("15, 18, 21, 30, 32, 35, 40, 42, 43, 48, 50, 52, 54"), 0x29}}}},
    {&HaltRegisterMap::savedExtra3, kUnchanged, {{{families("43, 48, 50, 52, 54"), 0x2A}}}},
    {&HaltRegisterMap::savedExtra4, kUnchanged, {{{families("42"), 0x38}}}},
    {&HaltRegisterMap::savedExtra5, 0, {{{families("54"), 0x3B}}}},
    {&HaltRegisterMap::savedExtra6, kUnchanged, {{{families("18"), 0x2D}}}},
};

// Number 55 is left out on purpose of the set, matching the tables above, which have no row for
// it. Being in this set does not promise a row in every table: family 36 has a memory map but no
// breakpoint registers.
constexpr FamilySet kKnownFamilies = families("0-54, 56");

// Refuse ends with an error status. WriteNothing succeeds and leaves the record as it was. Fixed
// copies the addresses of the row itself, whatever the derivative, and FromMemoryMap looks them up
// for the exact derivative.
enum class LockRule { Refuse, WriteNothing, Fixed, FromMemoryMap };

// The address, width and scale columns are read only under LockRule::Fixed; under the other rules
// they are fillers, and their zeros never reach a device record.
struct EraseLockRow
{
    FamilySet families;
    LockRule rule;
    std::uint32_t readLockAddress;
    std::uint32_t writeLockAddress;
    std::uint8_t addressWidth;
    // kUnchanged keeps the scale already in the record. Among the Fixed rows only family 7 sets
    // one, 0x31, which equals the 49 in its memory map rows.
    std::int16_t flashScale;
};

// Families outside every row (55, above 56) are refused like the first row.
constexpr EraseLockRow kEraseLocks[] = {
    {families("16, 19, 23, 27, 36, 38, 39, 45, 49, 53, 55, 56"), LockRule::Refuse, 0, 0, 0,
     kUnchanged},
    {families("17, 18, 21, 24-26, 44, 51"), LockRule::WriteNothing, 0, 0, 0, kUnchanged},
    {families("0, 2"), LockRule::Fixed, 0x7DFF, 0x7DFE, 16, kUnchanged},
    {families("1"), LockRule::Fixed, 0x1DFF, 0x1DFE, 16, kUnchanged},
    {families("3, 5, 6"), LockRule::Fixed, 0x7FFF, 0x7FFE, 16, kUnchanged},
    {families("7"), LockRule::Fixed, 0xFFFF, 0xFFFE, 17, 0x31},
    {families("32"), LockRule::Fixed, 0x1FBFF, 0x1FBFF, 17, kUnchanged},
    {families("33"), LockRule::Fixed, 0x3FFF, 0x3FFF, 16, kUnchanged},
    {families("4, 8-15, 20, 22, 28-31, 34, 35, 37, 40-43, 46-48, 50, 52, 54"),
     LockRule::FromMemoryMap, 0, 0, 0, kUnchanged},
};

// Shared lookup for tables keyed by family alone; Row needs a FamilySet member named families. If
// two rows named the same family, the later one would never be found, so the sets within such a
// table have to stay disjoint.
template<typename Row>
const Row *findByFamily(std::span<const Row> rows, std::uint16_t family)
{
    const auto it = std::find_if(rows.begin(), rows.end(), [family](const Row &row) {
        return row.families.contains(family);
    });
    // The pointer refers to the table's own element, not to the span, which is only a view passed
    // by value. It therefore stays valid after the call as long as the table does.
    return it == rows.end() ? nullptr : &*it;
}

} // namespace

// The span views a constant array with static lifetime, so callers may keep it or pointers to its
// rows.
std::span<const MemoryMapRow> memoryMapRows()
{
    return kMemoryMap;
}

// A family may take several rows, as family 40 does with three, so a caller walking the table must
// check the derivative set as well as the family.
std::span<const RamRow> ramRows()
{
    return kRam;
}

std::span<const BreakpointRegisterRow> breakpointRegisterRows()
{
    return kBreakpointRegisters;
}

std::span<const ExternalMemoryRegisterRow> externalMemoryRegisterRows()
{
    return kExternalMemoryRegisters;
}

// Both keys are needed because derivative ids repeat between families: 0xD0 means 32768 bytes of
// code in family 12 but 8192 in family 17. Within family 25, id 0xBB is cut out of the general row
// and has its own with 8192 bytes. Returns null for an unlisted pair, for example family 8 with
// 0x54.
const MemoryMapRow *findMemoryMapRow(std::uint16_t family, std::uint8_t derivative)
{
    for (const MemoryMapRow &row : kMemoryMap) {
        if (row.family == family && row.derivatives.contains(derivative))
            return &row;
    }
    return nullptr;
}

// Works like findMemoryMapRow, except that one row can cover many families. Null means the pair is
// not listed; a part listed without RAM still yields a row, with size 0, so callers should not
// treat the two alike.
const RamRow *findRamRow(std::uint16_t family, std::uint8_t derivative)
{
    for (const RamRow &row : kRam) {
        if (row.families.contains(family) && row.derivatives.contains(derivative))
            return &row;
    }
    return nullptr;
}

const BreakpointRegisterRow *findBreakpointRegisterRow(std::uint16_t family)
{
    // The row type is spelled out because template deduction does not consider the conversion from
    // an array to a span.
    return findByFamily<BreakpointRegisterRow>(kBreakpointRegisters, family);
}

const ExternalMemoryRegisterRow *findExternalMemoryRegisterRow(std::uint16_t family)
{
    return findByFamily<ExternalMemoryRegisterRow>(kExternalMemoryRegisters, family);
}

// Has no failure result: every number other than 28 and 34, even an unknown family, gets the
// second set. Families 32 and 33 do too, although they share their breakpoint registers with 28
// and 34.
IndirectSfrRegisters indirectSfrRegisters(std::uint16_t family)
{
    if (family == 28 || family == 34)
        return {0xD3, 0xD2, 0xC9, 15};
    return {0x92, 0x93, 0x95, 0};
}

// A yes here does not mean that getBuiltinLockAddresses accepts the family: 16 is known, yet is
// refused there.
bool isKnownFamily(std::uint16_t family)
{
    return kKnownFamilies.contains(family);
}

// Not interchangeable with the flash scale column of the memory map: family 3 has 1 there and 10
// here, and family 32 has 49 there and 6 here. Unknown families also get 6, so the result does not
// reveal a bad family number.
std::uint8_t massEraseScale(std::uint16_t family)
{
    if (families("0, 2, 3, 5, 6").contains(family))
        return 10;
    if (family == 7)
        return 49;
    return 6;
}

// Builds the map in three layers, each overriding the one before: defaults, family changes, then
// the C2 addresses of flash parts. For family 42, codeBank first becomes 0 and then 0x36, while r0
// keeps its default 0x24. Slots whose default is kUnchanged and which no change names keep the
// caller's value, so a map reused from family 42 would carry sfrPage 0x35 into family 8; pass a
// fresh map for each family.
void applyHaltRegisterMap(std::uint16_t family, DebugInterface debugInterface,
                          HaltRegisterMap &map)
{
    for (const HaltSlotRow &row : kHaltSlots) {
        // The default goes in before the changes are looked at, because a matching change has to
        // overwrite it. With kUnchanged the write is skipped, as the cast would turn the marker
        // into an ordinary byte.
        if (row.first != kUnchanged)
            map.*row.slot = std::uint8_t(row.first);
        for (const HaltSlotChange &change : row.changes) {
            if (change.families.contains(family)) {
                map.*row.slot = change.value;
                // A slot takes one change at most, so with overlapping family sets the earlier
                // entry would win.
                break;
            }
        }
    }
    // Over C2 the debug logic of the flash parts keeps these two copies at other addresses.
    if (debugInterface == DebugInterface::C2 && !isWriteOnceFamily(family)) {
        // Has to follow the loop, which writes savedSfr8F for every family and would put its 0 or
        // 0x33 back. For families such as 43 the table already gives these same two addresses, and
        // the writes change nothing.
        map.savedSfr8F = 0x29;
        map.savedExtra3 = 0x2A;
    }
}

// Fills in only the lock fields of the record and leaves the rest alone. With family 8 and
// derivative 0x52 the rule is FromMemoryMap, which gives 0x1FFF for both locks and width 16. With
// family 7 any derivative gets 0xFFFF and 0xFFFE, width 17 and scale 0x31.
std::uint32_t getBuiltinLockAddresses(std::uint16_t family, std::uint8_t derivative,
                                      TargetDeviceRecord &record)
{
    const EraseLockRow *row = findByFamily<EraseLockRow>(kEraseLocks, family);
    // A missing row and an explicit Refuse give the same status, and the record is still untouched
    // at this point. The null test has to come first, since row is dereferenced from here on. The
    // status also covers known families that are refused, such as 36.
    if (!row || row->rule == LockRule::Refuse)
        return kStatusUnknownFamily;
    switch (row->rule) {
    // Refuse has already returned above; naming it keeps the switch complete over LockRule.
    case LockRule::Refuse:
    case LockRule::WriteNothing:
        break;
    case LockRule::Fixed:
        record.readLockAddress = row->readLockAddress;
        record.writeLockAddress = row->writeLockAddress;
        record.addressWidth = row->addressWidth;
        if (row->flashScale != kUnchanged)
            record.flashScale = std::uint8_t(row->flashScale);
        break;
    case LockRule::FromMemoryMap:
        // A derivative without a memory map row leaves the record as it was, and the function
        // still returns kStatusOk, so success alone does not prove that addresses were written.
        // The row's flash scale is not copied: for family 42 the map says 49, but
        // record.flashScale keeps its earlier value.
        if (const MemoryMapRow *map = findMemoryMapRow(family, derivative)) {
            record.readLockAddress = map->readLockAddress;
            record.writeLockAddress = map->writeLockAddress;
            record.addressWidth = map->addressWidth;
        }
        break;
    }
    return kStatusOk;
}

} // namespace qm::devices
