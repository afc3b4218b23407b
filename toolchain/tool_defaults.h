#pragma once

#include "toolchain/project_build_config.h"

#include <string>

namespace qm::toolchain {

// Vendor codes of the tool chains, as stored in projects and tool definitions.
enum VendorCode : int {
    kVendorNone = -1,
    kVendorKeil = 0,
    kVendorRaisonance = 1,
    kVendorTasking = 2,
    kVendorDunfield = 3,
    kVendorHiTech = 4,
    kVendorSdcc = 5,
    kVendorIar = 6,
};

enum class ToolKind { Assembler = 0, Compiler = 1, Linker = 2 };

// Placeholders of the command templates, each written with its trailing blank.
inline constexpr const char *kExecutablePlaceholder = "<Executable Name> ";
inline constexpr const char *kInputPlaceholder = "<Input File(s)> ";
inline constexpr const char *kFlagsPlaceholder = "<Flags> ";
inline constexpr const char *kOutputPlaceholder = "<Output File> ";

/// The object extension the text "no extension" stands for: none.
inline constexpr const char *kNoExtension = "no extension";

/// True when the lower-cased path holds "\pro\" (either separator): the HI-TECH PRO compiler.
bool IsProCompilerPath(const std::string &path);

/// Writes the defaults of the record's vendor code into flags, templates, error formats and
/// object extension (and the preprocessor settings for Dunfield). The tool paths must be set.
/// `proMode` receives HI-TECH PRO mode for vendor 4 and is left alone for the others.
void FillToolDefaults(ProjectBuildConfig &record, bool *proMode = nullptr);

/// The executable a driver uses when the record's path for that tool is empty.
std::string defaultExecutable(int vendor, ToolKind tool, bool proMode = false);
/// The template a driver uses when the record's template for that tool is empty: the one
/// FillToolDefaults writes.
std::string defaultTemplate(int vendor, ToolKind tool);

/// A tool's exit status that its vendor counts as a finished run: Keil's tools end with status 1
/// after warnings only and count 0 and 1; the rest only 0.
bool exitStatusSucceeds(int vendor, int status);

struct ToolSetting
{
    std::string executable;
    std::string templ;
    std::string flags;
};

/// The executable, template and flags a driver runs for a tool of the record, each falling back
/// on its own to the vendor's default when empty.
ToolSetting effectiveToolSetting(const ProjectBuildConfig &record, ToolKind tool,
                                 bool proMode = false);

} // namespace qm::toolchain
