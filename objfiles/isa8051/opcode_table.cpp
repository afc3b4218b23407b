#include "objfiles/isa8051/opcode_table.h"

namespace qm::isa8051 {

// Spot checks that fail the build if the table's layout loop is ever broken.
static_assert(kOpcodes[0x02].length == 3 && kOpcodes[0x02].flow == Flow::Jump);
static_assert(kOpcodes[0x85].operands[0].offset == 2 && kOpcodes[0x85].operands[1].offset == 1);
static_assert(kOpcodes[0xB8].length == 3 && kOpcodes[0xB8].operands[2].offset == 2);
static_assert(kOpcodes[0xA5].length == 1);
static_assert(addr11Target(0x07FE, 0x01, 0x00) == 0x0800);

} // namespace qm::isa8051
