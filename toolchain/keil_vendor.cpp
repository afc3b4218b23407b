/*
 * Supplies the Keil variant of the classic tool vendor: its option pages, a project's default
 * command texts, the clean-up of error lines and the form in which objects are passed to the
 * linker. The base class does the general parsing, and the overrides here adjust its result or
 * supply the data. keilVendor hands out one shared instance, which has no data members of its own.
 */
#include "vendors_p.h"

#include "toolchain/keil_options.h"

#include "platform/format.h"

namespace qm::toolchain {

namespace {

class KeilVendor final : public ClassicVendor
{
public:
    int code() const override { return kVendorKeil; }
    std::string name() const override { return "Keil"; }
    const DirectivePage *compilerPage() const override { return &keilCompilerPage(); }
    const DirectivePage *linkerPage() const override { return &keilLinkerPage(); }

    void fillDefaults(ProjectBuildConfig &r, bool *) const override
    {
        // The compiler and linker flags start with the same literals as keilCompilerDefaultFlags
        // and keilLinkerDefaultFlags, so a change to a default has to be made in both places.
        writeToolTexts(r, {.assemblerFlags = "XR GEN DB EP NOMOD51"
                               + includeOption(r, ToolKind::Assembler),
                           .assemblerFormat = kStdTemplate,
                           .compilerFlags = "DB OE BR" + includeOption(r, ToolKind::Compiler),
                           .compilerFormat = kStdTemplate,
                           .linkerFlags = "RS(256) PL(68) PW(78)"
                               + includeOption(r, ToolKind::Linker),
                           .linkerFormat
                           = "<Executable Name> <Input File(s)> TO <Output File> <Flags> "});
        writeErrorFormat(r, "CS CS CS CS CS LN", "%s %s %s %s %s %d");
        r.objectExtension = ".obj";
    }

    bool objectsListDependencies() const override { return true; }
    // Keil tools end with status 1 after warnings only.
    bool exitStatusSucceeds(int status) const override { return status == 0 || status == 1; }
    bool hasBrowseInfo() const override { return true; }
    bool linksCodeBanks() const override { return true; }

    std::optional<BuildErrorLocation> parseErrorLine(const std::string &clicked,
                                                     const std::string &above,
                                                     const std::string &upwardFile) const override
    {
        // The base class delivers the file with its punctuation: "(MAIN.C," loses the "(" and then
        // the ",", while "MAIN.C:" loses just the ":"; both end as "MAIN.C".
        auto loc = ClassicVendor::parseErrorLine(clicked, above, upwardFile);
        if (loc && !loc->file.empty()) {
            // The file stands between "(" and "," or ends in ":".
            if (loc->file.find('(') != std::string::npos)
                loc->file.erase(0, 1);
            // A lone "(" is empty after the erase, and pop_back on an empty string is undefined.
            if (!loc->file.empty())
                loc->file.pop_back();
        }
        return loc;
    }

protected:
    // With banking on, an object mapped to bank 2 becomes BANK2{...} around its quoted name. One
    // without an entry in bankMap, or with 33 there, is passed on plain. The lookup uses `object`,
    // not the quoted form.
    std::string linkEntry(const ProjectBuildConfig &record, const std::string &object,
                          std::string quoted) const override
    {
        if (!hasBanking(record))
            return quoted;
        const auto bank = record.bankMap.find(object);
        if (bank == record.bankMap.end() || bank->second == 33)
            return quoted;
        return platform::format("BANK%u{%s}", bank->second, quoted);
    }
};

} // namespace

const ToolVendor &keilVendor()
{
    static const KeilVendor vendor;
    return vendor;
}

} // namespace qm::toolchain
