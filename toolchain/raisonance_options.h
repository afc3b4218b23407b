#pragma once

#include "toolchain/directive_flags.h"

#include <string>

namespace qm::toolchain {

/// "Raisonance Compiler Options": the compiler's options; the level without an OT option
/// follows the Ride version of the compiler.
const DirectivePage &raisonanceCompilerPage();
/// "Reset Defaults" of the compiler page: the Ride version's basic flags and the include
/// option of the compiler.
std::string raisonanceCompilerDefaultFlags(const std::string &compilerExecutable);

/// "Raisonance Linker Options": the linker's options and the code-banked part.
const DirectivePage &raisonanceLinkerPage();
/// "Reset Defaults" of the linker page: the Ride version's basic flags and the library option
/// of the linker.
std::string raisonanceLinkerDefaultFlags(const std::string &linkerExecutable);

} // namespace qm::toolchain
