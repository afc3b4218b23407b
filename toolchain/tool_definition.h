#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qm::toolchain {

// One tool chain's set-up as the integration dialog shows it and a preset stores it.
struct ToolDefinition
{
    int vendor = 0;
    std::string assembler;
    std::string assemblerFlags;
    std::string compiler;
    std::string compilerFlags;
    std::string linker;
    std::string linkerFlags;
    int proMode = 1; ///< HI-TECH PRO (OCG), kept for every vendor
    std::string objectExtension; ///< with its dot
    std::uint16_t bankedPart = 0x7FFF; ///< 0x7FFF: no code banking

    /// Executables compare as folders do (Windows paths ignoring case); the rest exactly.
    bool Equals(const ToolDefinition &other) const;
    /// As Equals with the flags trimmed, and PRO mode compared only for HI-TECH.
    bool MatchesTrimmed(const ToolDefinition &other) const;
};

/// The preset list's first entries: "<Unsaved Preset>" and the nine built-in presets.
inline constexpr int kBuiltInPresetCount = 10;
const std::array<const char *, kBuiltInPresetCount> &builtInPresetNames();
/// The built-in preset at a list index of 1-9, made afresh so that its path options follow the
/// installed tool-chain environment; none for any other index.
std::optional<ToolDefinition> builtInPreset(int index);

// The HI-TECH executables the OCG box switches between, and the two compiler flag texts.
inline constexpr const char *kHiTechExecutable = "C:\\HTSOFT\\8051-C_9.01\\bin\\c51.exe";
inline constexpr const char *kHiTechProExecutable
    = "C:\\Program Files\\HTSOFT\\PRO\\9.70\\bin\\C51.EXE";
inline constexpr const char *kHiTechCompilerFlags = "-Bs -C -G --Chip=none";
inline constexpr const char *kHiTechProCompilerFlags
    = "-Bs --pass1 -G \"--errformat=Error  [%n] %f %l %s\" --Chip=none";

inline constexpr const char *kIarLinkFlags
    = "-Faomf8051 -D_PDATA_STACK_SIZE=0x80 -D_XDATA_STACK_SIZE=0xFFF -D_IDATA_STACK_SIZE=0x40 "
      "-D_EXTENDED_STACK_START=0x00 -D_EXTENDED_STACK_END=0x00 -D_EXTENDED_STACK_SIZE=0x00 "
      "-D_NR_OF_VIRTUAL_REGISTERS=8 -D_CODEBANK_START=0 -D_CODEBANK_END=0 -s __program_start "
      "cl-pli-nsid-1e16x01.r51";

/// The IAR installation root of one of its tools: the tool's folder less "\8051\bin" or
/// "\common\bin" (compared ignoring case); any other folder less its last two components.
/// Native, without a final separator.
std::string iarInstallRoot(const std::string &toolExecutable);

/// Every line break (CR, LF) becomes a blank: fields of the presets and tools files are one
/// line each.
std::string oneLine(std::string text);

} // namespace qm::toolchain
