/*
 * Exercises the nodes of a persistent tree, each holding a name, child nodes and an ordered list
 * of text pairs. A factory builds named nodes under a parent, while a node declared on its own
 * stays unusable until Create succeeds. Typed and binary values are stored as text under a key, so
 * the reads convert them back. The checks cover the result code of each refusal as well as the
 * stored text, because that text is what other code finds in the tree.
 */
#include "editor/model/persistent_tree.h"

#include <gtest/gtest.h>

using namespace qm::editor_model;

TEST(PersistentTree, ResultCodes)
{
    SECPTNFactory factory;
    SECPersistentTreeNode *root = factory.CreateNode("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Create("Again"), kPtnAlreadyCreated);
    // The factory returns null both for an empty name and for a duplicate sibling, so a caller who
    // needs the reason must use Create on a node, as done below.
    EXPECT_EQ(factory.CreateNode("", root), nullptr);
    ASSERT_NE(factory.CreateNode("Child", root), nullptr);
    EXPECT_EQ(factory.CreateNode("Child", root), nullptr); // a sibling of that name exists
    EXPECT_NE(factory.CreateNode("child", root), nullptr); // names compare with case
    EXPECT_EQ(root->AddChild(nullptr), kPtnNoName);

    SECPersistentTreeNode loose;
    EXPECT_EQ(loose.SetString("k", "v"), kPtnNotInitialised);
    // Result codes are bit flags: an uncreated node given an empty key reports both problems in
    // one value, so test bits rather than comparing with a single code.
    EXPECT_EQ(loose.SetString("", "v"), kPtnNotInitialised | kPtnNoKey);
    EXPECT_EQ(loose.AddChild(root), kPtnNotInitialised);
    EXPECT_EQ(loose.Create(""), kPtnNoName);

    SECPersistentTreeNode other;
    ASSERT_EQ(other.Create("Child", root), kPtnSiblingExists);
    EXPECT_FALSE(other.isInitialised());

    EXPECT_EQ(root->SetString("", "v"), kPtnNoKey);
    EXPECT_EQ(root->SetString("k", "v"), kPtnOk);
    EXPECT_EQ(root->SetString("k", "w", false), kPtnKeyExists);
    std::string out;
    EXPECT_EQ(root->GetString("missing", out, "def"), kPtnKeyNotFound);
    EXPECT_EQ(out, "def");
    EXPECT_EQ(root->RemoveKey("missing"), kPtnKeyNotFound);
    EXPECT_EQ(root->GetBinary("k", nullptr), kPtnNoData);
    EXPECT_EQ(root->SetBinary("b", nullptr, 3), kPtnNoData);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(root->GetBinary("missing", &bytes), kPtnKeyNotFound);
}

TEST(PersistentTree, SetStringKeepsThePlaceOfAnExistingKey)
{
    SECPersistentTreeNode node;
    node.Create("N");
    node.SetString("a", "1");
    node.SetString("b", "2");
    node.SetString("c", "3");
    node.SetString("a", "9");
    node.RemoveKey("b");
    ASSERT_EQ(node.pairs().size(), 2u);
    EXPECT_EQ(node.pairs()[0].key, "a");
    EXPECT_EQ(node.pairs()[0].value, "9");
    EXPECT_EQ(node.pairs()[1].key, "c");
}

TEST(PersistentTree, TypedReads)
{
    SECPersistentTreeNode node;
    node.Create("N");
    struct Case { const char *text; int number; bool flag; };
    const Case cases[] = {
        {"12abc", 12, false}, {"abc", 0, false}, {"  -7", -7, false}, {"true", 0, true},
        {"TRUE", 0, true},    {"True", 0, true}, {"yes", 0, false},
        {"99999999999", INT32_MAX, false},
    };
    for (const Case &c : cases) {
        // A key that exists gives kPtnOk even when its text is no number: "abc" reads as 0, not
        // the default 5, and "99999999999" is clamped to INT32_MAX.
        SCOPED_TRACE(c.text);
        node.SetString("v", c.text);
        int number = -1;
        // Both the starting value and the default are the opposite of the expected flag, so an
        // untouched output or a returned default fails the check.
        bool flag = !c.flag;
        EXPECT_EQ(node.GetInt("v", number, 5), kPtnOk);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(node.GetBool("v", flag, !c.flag), kPtnOk);
        EXPECT_EQ(flag, c.flag);
    }
    int number = 0;
    EXPECT_EQ(node.GetInt("missing", number, 5), kPtnKeyNotFound);
    EXPECT_EQ(number, 5);
    node.SetInt("n", -1);
    unsigned u = 0;
    node.GetUInt("n", u);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    node.SetBool("f", false);
    EXPECT_EQ(node.FindKey("f")->value, "False");
}

TEST(PersistentTree, BinaryEncodingAndSplit)
{
    // Each byte becomes two letters, A to P for 0 to 15, low half first: 0x2C gives C = 12 = 'M',
    // then 2 = 'C'.
    const std::uint8_t sample[] = {0x2C, 0x00};
    EXPECT_EQ(SECPersistentTreeNode::EncodeBinary(sample, 2), "MCAA");
    std::vector<std::uint8_t> decoded;
    ASSERT_TRUE(SECPersistentTreeNode::DecodeBinary("MCAA", decoded));
    EXPECT_EQ(decoded, std::vector<std::uint8_t>({0x2C, 0x00}));
    EXPECT_TRUE(SECPersistentTreeNode::DecodeBinary("MCA", decoded)); // unpaired letter ignored
    EXPECT_EQ(decoded.size(), 1u);
    // Refused are an empty text, letters past P, lower case, '@' (just before 'A') and digits.
    for (const char *bad : {"", "MQ", "mc", "M@", "M1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SECPersistentTreeNode::DecodeBinary(bad, decoded));
    }

    SECPersistentTreeNode node;
    node.Create("N");
    std::vector<std::uint8_t> bytes(126);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    // One value holds at most 250 letters, so 125 bytes fit under the plain key, while 126 bytes
    // become 250 + 2 letters in numbered keys plus a count.
    node.SetBinary("One", bytes.data(), 125);
    EXPECT_EQ(node.FindKey("One")->value.size(), 250u);
    EXPECT_EQ(node.FindKey("One_BinCount"), nullptr);
    node.SetBinary("Two", bytes.data(), 126);
    EXPECT_EQ(node.FindKey("Two"), nullptr);
    EXPECT_EQ(node.FindKey("Two_BinCount")->value, "2");
    EXPECT_EQ(node.FindKey("Two_BinVal0")->value.size(), 250u);
    EXPECT_EQ(node.FindKey("Two_BinVal1")->value.size(), 2u);

    std::vector<std::uint8_t> back;
    ASSERT_EQ(node.GetBinary("Two", &back), kPtnOk);
    EXPECT_EQ(back, bytes);
    ASSERT_EQ(node.GetBinary("One", &back), kPtnOk);
    EXPECT_EQ(back, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 125));

    node.SetString("Bad", "AZ"); // a damaged value is refused, not turned into bytes
    EXPECT_EQ(node.GetBinary("Bad", &back), kPtnFailed);
    EXPECT_TRUE(back.empty());
}
