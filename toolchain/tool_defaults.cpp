#include "tool_defaults.h"

#include "platform/paths.h"

namespace qm::toolchain {

namespace {

constexpr const char *kStdTemplate = "<Executable Name> <Input File(s)> <Flags> ";
constexpr const char *kFlagsFirstTemplate = "<Executable Name> <Flags> <Input File(s)> ";
constexpr const char *kDunfieldTemplate
    = "<Executable Name> <Input File(s)> <Output File> <Flags> ";
constexpr const char *kHiTechPro = "C:\\Program Files\\HTSOFT\\PRO\\9.70\\bin\\C51.EXE";
constexpr const char *kHiTech901 = "C:\\HTSOFT\\8051-C_9.01\\bin\\c51.exe";
constexpr const char *kSdccBin = "C:\\Program Files\\SDCC\\bin\\";
constexpr const char *kIarBin
    = "C:\\Program Files\\IAR Systems\\Embedded Workbench 7.60\\8051\\bin\\";
constexpr const char *kRideBin = "C:\\Program Files\\Raisonance\\Ride\\bin\\";
constexpr const char *kIarLinkFlags
    = "-Faomf8051 -D_PDATA_STACK_SIZE=0x80 -D_XDATA_STACK_SIZE=0xFFF -D_IDATA_STACK_SIZE=0x40 "
      "-D_EXTENDED_STACK_START=0x00 -D_EXTENDED_STACK_END=0x00 -D_EXTENDED_STACK_SIZE=0x00 "
      "-D_NR_OF_VIRTUAL_REGISTERS=8 -D_CODEBANK_START=0 -D_CODEBANK_END=0 -s __program_start "
      "cl-pli-nsid-1e16x01.r51";

} // namespace

bool IsProCompilerPath(const std::string &path)
{
    const std::string lowered = platform::toNativePath(platform::lowerAscii(path));
    return lowered.find("/pro/") != std::string::npos;
}

std::string BuildIncludePathOption(int, ToolKind, const std::string &)
{
    return {};
}

int GetRaisonanceIdeVersion(const std::string &)
{
    return 6;
}

void FillToolDefaults(ProjectBuildConfig &r, bool *proMode)
{
    const auto opt = [&r](ToolKind tool, const std::string &exe) {
        return BuildIncludePathOption(r.toolChainType, tool, exe);
    };
    const std::string &as = r.assemblerPath;
    const std::string &cc = r.compilerPath;
    const std::string &ld = r.linkerPath;
    auto set = [&r](std::string af, std::string afmt, std::string cf, std::string cfmt,
                    std::string lf, std::string lfmt) {
        r.assemblerFlags = std::move(af);
        r.assemblerFormat = std::move(afmt);
        r.compilerFlags = std::move(cf);
        r.compilerFormat = std::move(cfmt);
        r.linkerFlags = std::move(lf);
        r.linkerFormat = std::move(lfmt);
    };
    auto errors = [&r](const char *format, const char *scan) {
        r.errorFormat = format;
        if (scan)
            r.errorString = scan;
    };
    switch (r.toolChainType) {
    case kVendorKeil:
        set("XR GEN DB EP NOMOD51" + opt(ToolKind::Assembler, as), kStdTemplate,
            "DB OE BR" + opt(ToolKind::Compiler, cc), kStdTemplate,
            "RS(256) PL(68) PW(78)" + opt(ToolKind::Linker, ld),
            "<Executable Name> <Input File(s)> TO <Output File> <Flags> ");
        errors("CS CS CS CS CS LN", "%s %s %s %s %s %d");
        r.objectExtension = ".obj";
        break;
    case kVendorRaisonance: {
        const bool ride7 = GetRaisonanceIdeVersion(cc) == 7;
        set("DEBUG EP QUIET" + opt(ToolKind::Assembler, as), kStdTemplate,
            std::string(ride7 ? "DB OE QUIET INTXD OT(7,Speed)" : "DB OE QUIET INTXD OT(6,Speed)")
                + opt(ToolKind::Compiler, cc),
            kStdTemplate,
            std::string(ride7 ? "RS(256) PL(68) PW(78) OUTPUTSUMMARY" : "RS(256) PL(68) PW(78)")
                + opt(ToolKind::Linker, ld),
            "<Executable Name> <Input File(s)> TO( <Output File> ) <Flags> ");
        errors("CS CS CS CS CS LN", "%s %s %s %s %s %d");
        r.objectExtension = ".obj";
        break;
    }
    case kVendorTasking:
        set("DB AL" + opt(ToolKind::Assembler, as),
            "<Executable Name> <Input File(s)> <Flags> ep(tmp.out)",
            "-g -l -e -O0" + opt(ToolKind::Compiler, cc), kFlagsFirstTemplate,
            "-lc51s RS(256)" + opt(ToolKind::Linker, ld),
            "<Executable Name> <Input File(s)> -o <Output File> <Flags> ");
        errors("CS LN CS CS CS CS", "%s %d %s %s %s %s");
        r.objectExtension = ".obj";
        break;
    case kVendorDunfield:
        set("-f -i -s", kStdTemplate, "-c -l -s m=3", kDunfieldTemplate,
            "i=\\mc\\lib51\\medium.lib -l l=\\mc\\lib51 -s",
            "<Executable Name> <Input File(s)> <Flags> <Output File> ");
        r.preprocessorFlags = "-c -l";
        r.preprocessorFormat = kDunfieldTemplate;
        errors("CS CS CS CS CS LN", "%s %s %s %s %s %d");
        r.objectExtension = ".obj";
        break;
    case kVendorHiTech: {
        const bool pro = IsProCompilerPath(ld);
        if (proMode)
            *proMode = pro;
        set("-C -G --Chip=none" + opt(ToolKind::Assembler, as), kFlagsFirstTemplate,
            std::string(pro ? "-Bs --pass1 -G \"--errformat=Error  [%n] %f %l %s\" --Chip=none"
                            : "-Bs -C -G --Chip=none")
                + opt(ToolKind::Compiler, cc),
            kFlagsFirstTemplate, "-Bs -M --OUTPUT=eomf51 --Chip=none" + opt(ToolKind::Linker, ld),
            "<Executable Name> <Flags> -O<Output File> <Input File(s)> ");
        errors("CS CS CS CS CS LN", "%s %s %s %d");
        r.objectExtension = ".obj";
        break;
    }
    case kVendorSdcc:
        set("-plosgff" + opt(ToolKind::Assembler, as), kFlagsFirstTemplate,
            "-c --debug --use-stdout -V" + opt(ToolKind::Compiler, cc), kFlagsFirstTemplate,
            "--debug --use-stdout -V" + opt(ToolKind::Linker, ld),
            "<Executable Name> <Flags> -o<Output File> <Input File(s)> ");
        errors("CS:LN: CS CS CS CS ", nullptr);
        r.objectExtension = ".rel";
        break;
    case kVendorIar:
        set("-v0 -s+ -M<> -r -w+" + opt(ToolKind::Assembler, as),
            "<Executable Name> <Flags> -O<Output File> <Input File(s)> ",
            "-v0 --debug -e" + opt(ToolKind::Compiler, cc),
            "<Executable Name> <Input File(s)> -o <Output File> <Flags> ",
            kIarLinkFlags + opt(ToolKind::Linker, ld),
            "<Executable Name> <Input File(s)> -o <Output File> <Flags> ");
        errors("CS:LN: CS CS CS CS ", nullptr);
        r.objectExtension = ".r51";
        break;
    default: break; // codes outside the table get no defaults
    }
}

std::string defaultExecutable(int vendor, ToolKind tool, bool proMode)
{
    switch (vendor) {
    case kVendorDunfield:
        switch (tool) {
        case ToolKind::Assembler: return "C:\\MC\\asm51.exe";
        case ToolKind::Compiler: return "C:\\MC\\mcc51.exe";
        case ToolKind::Linker: return "C:\\MC\\slink.exe";
        }
        break;
    case kVendorHiTech:
        if (tool == ToolKind::Assembler && !proMode)
            return kHiTech901;
        return kHiTechPro;
    case kVendorSdcc:
        return std::string(kSdccBin) + (tool == ToolKind::Assembler ? "sdas8051.exe" : "sdcc.exe");
    case kVendorIar:
        switch (tool) {
        case ToolKind::Assembler: return std::string(kIarBin) + "a8051.exe";
        case ToolKind::Compiler: return std::string(kIarBin) + "icc8051.exe";
        case ToolKind::Linker: return std::string(kIarBin) + "xlink.exe";
        }
        break;
    default: break;
    }
    switch (tool) {
    case ToolKind::Assembler: return std::string(kRideBin) + "ma51.exe";
    case ToolKind::Compiler: return std::string(kRideBin) + "rc51.exe";
    case ToolKind::Linker: return std::string(kRideBin) + "lx51.exe";
    }
    return {};
}

std::string defaultTemplate(int vendor, ToolKind tool)
{
    ProjectBuildConfig scratch;
    scratch.toolChainType = vendor;
    FillToolDefaults(scratch);
    switch (tool) {
    case ToolKind::Assembler: return scratch.assemblerFormat;
    case ToolKind::Compiler: return scratch.compilerFormat;
    case ToolKind::Linker: return scratch.linkerFormat;
    }
    return {};
}

std::string upToDateExtension(int vendor, ToolKind step)
{
    switch (vendor) {
    case kVendorDunfield: return step == ToolKind::Compiler ? ".asm" : ".hex";
    case kVendorHiTech: return step == ToolKind::Compiler ? ".p1" : ".obj";
    case kVendorSdcc: return ".rel";
    case kVendorIar: return ".r51";
    default: return ".obj";
    }
}

bool exitStatusSucceeds(int vendor, int status)
{
    if (vendor == kVendorKeil)
        return status == 0 || status == 1;
    return status == 0;
}

ToolSetting effectiveToolSetting(const ProjectBuildConfig &r, ToolKind tool, bool proMode)
{
    ToolSetting s;
    switch (tool) {
    case ToolKind::Assembler: s = {r.assemblerPath, r.assemblerFormat, r.assemblerFlags}; break;
    case ToolKind::Compiler: s = {r.compilerPath, r.compilerFormat, r.compilerFlags}; break;
    case ToolKind::Linker: s = {r.linkerPath, r.linkerFormat, r.linkerFlags}; break;
    }
    if (s.executable.empty())
        s.executable = defaultExecutable(r.toolChainType, tool, proMode);
    if (s.templ.empty())
        s.templ = defaultTemplate(r.toolChainType, tool);
    return s;
}

} // namespace qm::toolchain
