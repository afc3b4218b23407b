#pragma once

#include <string>

namespace qm::toolchain {

// The IAR compiler and linker flags as the custom-build dialog shows them. Each control owns one
// option in the flags; a change cuts the option held for it out and appends the new one, so
// options the dialog does not know stay untouched.
struct IarControls
{
    int codeModel = 0;         ///< 0 Near, 1 Banked
    int dataModel = 1;         ///< Tiny, Small, Large, Generic, Fair
    int callingConvention = 2; ///< PDATA, XDATA, IDATA stack reentrant
    int virtualRegisters = 0;  ///< the count less 8
    std::string registerAddress = "0xB1";
    std::string bankStart = "0x0000";
    std::string bankEnd = "0xFFFF";
};

// The option text each control wrote or found last, exactly as it stands in the flags.
struct IarHeldOptions
{
    std::string callingConvention;
    std::string compilerRegisters = "--nr_virtual_regs 8";
    std::string linkerRegisters = "-D_NR_OF_VIRTUAL_REGISTERS=8";
    std::string dataModel;
    std::string codeModel;
    std::string bankStart = "-D_CODEBANK_START=0";
    std::string bankEnd = "-D_CODEBANK_END=0";
    std::string registerAddress;
};

struct IarOptions
{
    std::string compilerFlags;
    std::string linkerFlags;
    IarControls controls;
    IarHeldOptions held;
};

enum class IarControl {
    CodeModel, DataModel, CallingConvention, VirtualRegisters, RegisterAddress, BankStart, BankEnd
};

inline constexpr int kIarVirtualRegisterCounts = 25; ///< 8 to 32

/// The controls and held options the two flag texts stand for.
IarOptions parseIarOptions(const std::string &compilerFlags, const std::string &linkerFlags);
/// The flags after `control` took its value in `options.controls`. A code-model change also
/// moves the data model and calling convention to the model's own and writes their options.
void applyIarChange(IarOptions &options, IarControl control);

} // namespace qm::toolchain
