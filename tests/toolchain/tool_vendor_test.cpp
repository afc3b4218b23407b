#include "toolchain/tool_vendor.h"

#include <gtest/gtest.h>

#include <set>

using namespace qm::toolchain;

// Sound: each stored code finds its own tool chain, and any other code the classic road with no
// defaults; faulty: a vendor left out of the list silently builds with another vendor's tools.
TEST(ToolVendor, EveryCodeFindsItsOwnToolChain)
{
    std::set<int> codes;
    std::string previousName;
    for (const ToolVendor *v : toolVendors()) {
        SCOPED_TRACE(v->name());
        EXPECT_EQ(&toolVendor(v->code()), v);
        EXPECT_TRUE(codes.insert(v->code()).second);
        EXPECT_LT(previousName, v->name()); // listed by name, each once
        previousName = v->name();
    }
    EXPECT_EQ(codes, (std::set<int>{kVendorKeil, kVendorRaisonance, kVendorTasking,
                                    kVendorDunfield, kVendorHiTech, kVendorSdcc, kVendorIar}));

    for (int code : {int(kVendorNone), 7, 1000}) {
        SCOPED_TRACE(code);
        const ToolVendor &other = toolVendor(code);
        EXPECT_EQ(codes.count(other.code()), 0u);
        EXPECT_EQ(other.defaultExecutable(ToolKind::Linker, false),
                  toolVendor(kVendorRaisonance).defaultExecutable(ToolKind::Linker, false));
        EXPECT_TRUE(other.defaultTemplate(ToolKind::Compiler).empty());
        EXPECT_TRUE(other.assemblesSourcesOneByOne());
    }
}
