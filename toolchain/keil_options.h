#pragma once

#include "toolchain/directive_flags.h"

#include <string>

namespace qm::toolchain {

/// "Keil Compiler Options": the C51 compiler's directives.
const DirectivePage &keilCompilerPage();
/// "Reset Defaults" of the compiler page: "DB OE BR" and the include option of the compiler.
std::string keilCompilerDefaultFlags(const std::string &compilerExecutable);

/// "Keil Linker Options": the linker's directives and the code-banked part.
const DirectivePage &keilLinkerPage();
/// "Reset Defaults" of the linker page: every other directive is dropped.
std::string keilLinkerDefaultFlags(const std::string &linkerExecutable = {});

} // namespace qm::toolchain
