/*
 * Supplies what is particular to Raisonance among the tool vendors: its option pages, the defaults
 * of a new record and the final form of the linker flags. ClassicVendor provides the rest and
 * calls in through the overrides. For a link, linkFlags first appends the bank groups and then
 * moves "-VN" out of the flags into the head of the command.
 */
#include "vendors_p.h"

#include "toolchain/path_options.h"
#include "toolchain/raisonance_options.h"

#include "platform/format.h"
#include "platform/paths.h"

namespace qm::toolchain {

namespace {

// Removes the first "-VN" standing alone in the flags together with one following blank.
bool takeVnOption(std::string &flags)
{
    // Matches inside a longer word are passed over: "-VNX" or "A-VN" stays, and the search goes on
    // one character later.
    for (std::size_t at = flags.find("-VN"); at != std::string::npos;
         at = flags.find("-VN", at + 1)) {
        const bool startsWord = at == 0 || flags[at - 1] == ' ';
        const std::size_t end = at + 3;
        const bool endsWord = end == flags.size() || flags[end] == ' ';
        if (startsWord && endsWord) {
            // Taking the following blank too keeps the words one blank apart: "A -VN B" becomes "A
            // B". At the end of the flags there is no such blank, so three characters go.
            flags.erase(at, end < flags.size() ? 4 : 3);
            return true;
        }
    }
    return false;
}

std::string trimBlanks(const std::string &s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

class RaisonanceVendor final : public ClassicVendor
{
public:
    int code() const override { return kVendorRaisonance; }
    std::string name() const override { return "Raisonance"; }
    const DirectivePage *compilerPage() const override { return &raisonanceCompilerPage(); }
    const DirectivePage *linkerPage() const override { return &raisonanceLinkerPage(); }

    // The tool paths must already be in the record, since the Ride version and the include options
    // are derived from them. The second parameter is not used by this vendor.
    void fillDefaults(ProjectBuildConfig &r, bool *) const override
    {
        const bool ride7 = GetRaisonanceIdeVersion(r.compilerPath) == 7;
        writeToolTexts(
            r, {.assemblerFlags = "DEBUG EP QUIET" + includeOption(r, ToolKind::Assembler),
                .assemblerFormat = kStdTemplate,
                .compilerFlags = std::string(ride7 ? "DB OE QUIET INTXD OT(7,Speed)"
                                                   : "DB OE QUIET INTXD OT(6,Speed)")
                    + includeOption(r, ToolKind::Compiler),
                .compilerFormat = kStdTemplate,
                .linkerFlags = std::string(ride7 ? "RS(256) PL(68) PW(78) OUTPUTSUMMARY"
                                                 : "RS(256) PL(68) PW(78)")
                    + includeOption(r, ToolKind::Linker),
                .linkerFormat
                = "<Executable Name> <Input File(s)> TO( <Output File> ) <Flags> "});
        writeErrorFormat(r, "CS CS CS CS CS LN", "%s %s %s %s %s %d");
        r.objectExtension = ".obj";
    }
    bool linksCodeBanks() const override { return true; }

protected:
    // The bank groups follow the flags; "-VN" must open the command file.
    std::string linkFlags(const ProjectBuildConfig &record, std::string flags,
                          std::string &head) const override
    {
        if (hasBanking(record)) {
            // Trailing blanks are cut so that exactly one separates the flags from the first
            // group.
            while (!flags.empty() && flags.back() == ' ')
                flags.pop_back();
            flags += ' ';
            for (const auto &[file, bank] : record.bankMap) {
                // Entries of bank 33 get no group. For another bank, say 2 with "/p/uart.obj",
                // this appends "BANK2{uart} ".
                if (bank != 33)
                    flags += platform::format("BANK%u{%s} ", bank,
                                              platform::GetPathBaseName(file));
            }
        }
        // Without "-VN", `head` is left as the caller set it and the flags keep their outer
        // blanks.
        if (takeVnOption(flags)) {
            flags = trimBlanks(flags);
            head = "-VN ";
        }
        return flags;
    }
};

} // namespace

const ToolVendor &raisonanceVendor()
{
    static const RaisonanceVendor vendor;
    return vendor;
}

} // namespace qm::toolchain
