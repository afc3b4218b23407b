/*
 * Compares tool chain set-ups, puts the built-in presets together on request and tidies path and
 * field texts. A preset is picked by its index in the name list, built from fixed paths and flags,
 * and completed with path options that depend on its executables. Apart from the names nothing is
 * kept between calls, so a changed registry entry shows in the next preset asked for.
 */
#include "tool_definition.h"

#include "toolchain/option_text.h"
#include "toolchain/path_options.h"

#include "platform/paths.h"

namespace qm::toolchain {

bool ToolDefinition::Equals(const ToolDefinition &o) const
{
    using platform::FoldersEqual;
    return vendor == o.vendor && FoldersEqual(assembler, o.assembler)
           && FoldersEqual(compiler, o.compiler) && FoldersEqual(linker, o.linker)
           && assemblerFlags == o.assemblerFlags && compilerFlags == o.compilerFlags
           && linkerFlags == o.linkerFlags && objectExtension == o.objectExtension
           && proMode == o.proMode && bankedPart == o.bankedPart;
}

bool ToolDefinition::MatchesTrimmed(const ToolDefinition &o) const
{
    // Both sides are trimmed as copies, which leaves the stored flags of either definition as they
    // were.
    ToolDefinition a = *this;
    ToolDefinition b = o;
    for (ToolDefinition *d : {&a, &b}) {
        d->assemblerFlags = trimmed(d->assemblerFlags);
        d->compilerFlags = trimmed(d->compilerFlags);
        d->linkerFlags = trimmed(d->linkerFlags);
    }
    // Levels the PRO mode so that Equals cannot differ on it. Testing one vendor is enough, since
    // Equals refuses unlike vendors anyway.
    if (vendor != kVendorHiTech)
        b.proMode = a.proMode;
    return a.Equals(b);
}

const std::array<const char *, kBuiltInPresetCount> &builtInPresetNames()
{
    // The position of a name is the index builtInPreset takes: entry 7, SDCC 2.x, belongs to its
    // case 7. Entry 0 has a name but no definition. Reordering one side alone would pair names
    // with the wrong tools.
    static const std::array<const char *, kBuiltInPresetCount> names = {
        "<Unsaved Preset>",         "Keil (read-only)",
        "Raisonance (Ride 6) (read-only)", "Raisonance (Ride 7) (read-only)",
        "Tasking (read-only)",      "Hi-Tech (read-only)",
        "Hi-Tech (OCG) (read-only)", "SDCC 2.x (read-only)",
        "SDCC 3.x (read-only)",     "IAR (read-only)",
    };
    return names;
}

namespace {

// One row of preset data on its way into a ToolDefinition. The pointers are only borrowed, and
// some refer to temporary strings that end with the statement calling set, so a row must not be
// kept.
struct Fixed
{
    int vendor;
    const char *assembler;
    const char *assemblerFlags;
    const char *compiler;
    const char *compilerFlags;
    const char *linker;
    const char *linkerFlags;
    int proMode;
    const char *extension;
};

constexpr const char *kRide7 = "C:\\Program Files\\Raisonance\\Ride\\bin\\";
constexpr const char *kTasking = "C:\\Program Files\\TASKING\\dcc51 v7.2r3\\bin\\";
constexpr const char *kSdcc = "C:\\Program Files\\SDCC\\bin\\";
constexpr const char *kIarFixed = "C:\\Program Files\\IAR Systems\\Embedded Workbench 7.60";

// Adds no blank of its own between the two texts; any separation has to come with the option text.
std::string withOption(int vendor, ToolKind tool, const std::string &flags,
                       const std::string &executable)
{
    return flags + BuildIncludePathOption(vendor, tool, executable);
}

} // namespace

std::optional<ToolDefinition> builtInPreset(int index)
{
    const std::string ride7(kRide7);
    const std::string tasking(kTasking);
    const std::string sdcc(kSdcc);
    std::string iar = kIarFixed;
    std::string iarRoot;
    // A stored root replaces the fixed folder for all three IAR tools. An iarRoot that is still
    // empty afterwards marks the fixed folder, which decides where the linker is looked for below.
    if (ReadRegistryString("HKEY_LOCAL_MACHINE", "SOFTWARE\\IAR Systems\\Embedded Workbench\\4.05",
                           "LastInstallPath", iarRoot))
        iar = iarRoot;
    const std::string iarA = iar + "\\8051\\bin\\a8051.exe";
    const std::string iarC = iar + "\\8051\\bin\\icc8051.exe";
    // With a stored root the linker lies under common\bin, as IAR installs it.
    const std::string iarL = iarRoot.empty() ? iar + "\\8051\\bin\\xlink.exe"
                                             : iar + "\\common\\bin\\xlink.exe";
    const std::string sdcc3As = sdcc + "sdas8051.exe";
    const std::string sdccCc = sdcc + "sdcc.exe";
    const std::string cflags = "-c --debug --use-stdout -V";
    const std::string lflags = "--debug --use-stdout -V";
    ToolDefinition d;
    // The executables are stored before the flags because each path option is worked out from the
    // executable just set. The banked part is not in the row and keeps its default of 0x7FFF.
    auto set = [&d](const Fixed &f) {
        d.vendor = f.vendor;
        d.assembler = f.assembler;
        d.compiler = f.compiler;
        d.linker = f.linker;
        d.assemblerFlags
            = withOption(f.vendor, ToolKind::Assembler, f.assemblerFlags, d.assembler);
        d.compilerFlags = withOption(f.vendor, ToolKind::Compiler, f.compilerFlags, d.compiler);
        d.linkerFlags = withOption(f.vendor, ToolKind::Linker, f.linkerFlags, d.linker);
        d.proMode = f.proMode;
        d.objectExtension = f.extension;
    };
    switch (index) {
    case 1:
        set({0, "C:\\Keil\\C51\\BIN\\A51.EXE", "XR GEN DB EP NOMOD51",
             "C:\\Keil\\C51\\BIN\\c51.exe", "DB OE BR", "C:\\Keil\\C51\\BIN\\BL51.EXE",
             "RS(256) PL(68) PW(78)", 1, ".obj"});
        break;
    case 2:
        set({1, "C:\\RIDE\\BIN\\ma51.exe", "DEBUG EP QUIET", "C:\\RIDE\\BIN\\rc51.exe",
             "DB OE QUIET INTXD OT(6,Speed)", "C:\\RIDE\\BIN\\lx51.exe", "RS(256) PL(68) PW(78)",
             1, ".obj"});
        break;
    case 3:
        set({1, (ride7 + "ma51.exe").c_str(), "DEBUG EP QUIET", (ride7 + "rc51.exe").c_str(),
             "DB OE QUIET INTXD OT(7,Speed)", (ride7 + "lx51.exe").c_str(),
             "RS(256) PL(68) PW(78) OUTPUTSUMMARY", 1, ".obj"});
        break;
    case 4:
        set({2, (tasking + "asm51.exe").c_str(), "DB AL", (tasking + "cc51.exe").c_str(),
             "-g -l -e -O0", (tasking + "link51.exe").c_str(), "-lc51s RS(256)", 1, ".obj"});
        break;
    // Cases 5 and 6 share vendor 4 and differ in their executable, compiler flags and PRO mode,
    // which is 0 here and 1 there.
    case 5:
        set({4, kHiTechExecutable, "-C -G --Chip=none", kHiTechExecutable, kHiTechCompilerFlags,
             kHiTechExecutable, "-Bs -M --OUTPUT=eomf51 --Chip=none", 0, ".obj"});
        break;
    case 6:
        set({4, kHiTechProExecutable, "-C -G --Chip=none", kHiTechProExecutable,
             kHiTechProCompilerFlags, kHiTechProExecutable, "-Bs -M --OUTPUT=eomf51 --Chip=none",
             1, ".obj"});
        break;
    // The call of set first derives the assembler option from asx8051.exe; the assignment after it
    // replaces the assembler flags, while the executable stays asx8051.exe.
    case 7:
        set({5, (sdcc + "asx8051.exe").c_str(), "-plosgff", sdccCc.c_str(), cflags.c_str(),
             sdccCc.c_str(), lflags.c_str(), 1, ".rel"});
        // Its assembler option is the one of the SDCC 3.x assembler in the same folder.
        d.assemblerFlags = withOption(5, ToolKind::Assembler, "-plosgff", sdcc3As);
        break;
    case 8:
        set({5, sdcc3As.c_str(), "-plosgff", sdccCc.c_str(), cflags.c_str(), sdccCc.c_str(),
             lflags.c_str(), 1, ".rel"});
        break;
    case 9:
        set({6, iarA.c_str(), "-v0 -s+ -M<> -r -w+", iarC.c_str(), "-v0 --debug -e", iarL.c_str(),
             kIarLinkFlags, 1, ".r51"});
        break;
    // Index 0, the unsaved entry, ends here as well, so callers have to expect an empty result for
    // a name that is in the list.
    default:
        return std::nullopt;
    }
    return d;
}

// Tries the known tails first and falls back to cutting two components. For a tool in
// "/opt/iar/8051/bin" the tail's 9 characters are taken off the 17, which leaves "/opt/iar".
std::string iarInstallRoot(const std::string &toolExecutable)
{
    std::string folder = platform::GetPathFolder(toolExecutable);
    // Stops at one character, so that the root folder "/" does not become an empty text here.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The lowered copy serves for comparing only; the result is cut from the folder itself and
    // keeps its upper and lower case.
    const std::string lowered = platform::lowerAscii(folder);
    for (const char *tail : {"/8051/bin", "/common/bin"}) {
        const std::string t(tail);
        if (lowered.size() >= t.size() && lowered.ends_with(t))
            return folder.substr(0, folder.size() - t.size());
    }
    // A folder "/opt/tools/x/y" becomes "/opt/tools". When the separators run out before the
    // second cut, the result is empty.
    for (int up = 0; up < 2; ++up) {
        const std::size_t cut = folder.find_last_of('/');
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    }
    return folder;
}

std::string oneLine(std::string text)
{
    // Characters are replaced one for one, so the length stays the same and a CR LF pair becomes
    // two blanks.
    for (char &c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

} // namespace qm::toolchain
