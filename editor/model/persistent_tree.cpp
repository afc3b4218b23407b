/*
 * Keeps a tree of named nodes, each holding text key/value pairs, and moves it to and from storage
 * through a strategy object. A factory owns the nodes it creates, while a node's child list holds
 * plain pointers used for lookup and walking. Every typed setter ends in SetString and every typed
 * getter starts from the stored text, so numbers, booleans and binary data are conversions around
 * one string store. A node must pass Create before it accepts children or values, and a parent
 * must be created before its children. SaveTo and LoadFrom walk the tree depth first and identify
 * each node to the strategy by its path.
 */
#include "editor/model/persistent_tree.h"

#include <algorithm>
#include <climits>

namespace qm::editor_model {

SECPTNFactory::SECPTNFactory() = default;

SECPTNFactory::~SECPTNFactory()
{
    // Nodes made while reading own the factory of their own children. Gathering every
    // descendant into one list first keeps a deep chain from recursing through destructors;
    // nodes never touch each other when they die.
    std::vector<std::unique_ptr<SECPersistentTreeNode>> all = std::move(m_nodes);
    // The loop runs by index because it appends to the list it is reading, so nodes appended here
    // get their own children gathered in turn. The reference to a node's factory list survives a
    // reallocation, since the node itself stays put on the heap.
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto &owned = all[i]->m_factory.m_nodes;
        std::vector<std::unique_ptr<SECPersistentTreeNode>> moved = std::move(owned);
        owned.clear();
        for (auto &node : moved)
            all.push_back(std::move(node));
    }
    // By now every gathered node has an empty factory, so destroying one destroys no other node.
    while (!all.empty())
        all.pop_back();
}

// Returns null when Create refuses the node. Dropping it then leaves no dangling pointer, because
// AddChild lists a child only when it succeeds. The factory keeps ownership of the node returned.
SECPersistentTreeNode *SECPTNFactory::CreateNode(const std::string &name,
                                                 SECPersistentTreeNode *parent)
{
    m_nodes.push_back(std::make_unique<SECPersistentTreeNode>());
    SECPersistentTreeNode *node = m_nodes.back().get();
    if (node->Create(name, parent) != kPtnOk) {
        m_nodes.pop_back();
        return nullptr;
    }
    return node;
}

SECPersistentTreeNode::SECPersistentTreeNode() = default;
SECPersistentTreeNode::~SECPersistentTreeNode() = default;

// Error bits are combined, so a second Create with an empty name reports both kPtnAlreadyCreated
// and kPtnNoName and leaves the node as it was.
unsigned SECPersistentTreeNode::Create(const std::string &name, SECPersistentTreeNode *parent)
{
    unsigned result = kPtnOk;
    if (m_initialised)
        result |= kPtnAlreadyCreated;
    if (name.empty())
        result |= kPtnNoName;
    if (result != kPtnOk)
        return result;
    // The name has to be set before AddChild, which compares it with the names of the siblings.
    m_name = name;
    m_parent = parent;
    if (parent) {
        const unsigned added = parent->AddChild(this);
        if (added == kPtnSiblingExists)
            return kPtnSiblingExists;
        // A parent that has not been created itself ends up here, as its AddChild returns
        // kPtnNotInitialised.
        if (added != kPtnOk)
            return kPtnFailed;
    }
    m_initialised = true;
    return kPtnOk;
}

// Lists the child without taking ownership. Sibling names are unique, compared with case.
unsigned SECPersistentTreeNode::AddChild(SECPersistentTreeNode *child)
{
    if (!m_initialised)
        return kPtnNotInitialised;
    if (!child)
        return kPtnNoName;
    if (FindChild(child->name()))
        return kPtnSiblingExists;
    m_children.push_back(child);
    return kPtnOk;
}

SECPersistentTreeNode *SECPersistentTreeNode::FindChild(const std::string &name) const
{
    if (name.empty())
        return nullptr;
    for (SECPersistentTreeNode *child : m_children) {
        if (child->name() == name)
            return child;
    }
    return nullptr;
}

// The result points into the node's own pairs, so it must not be kept across a call that adds or
// removes one.
const SECPersistentTreeNode::SECPersTreeNodeKeyValuePair *
SECPersistentTreeNode::FindKey(const std::string &key) const
{
    if (key.empty())
        return nullptr;
    for (const auto &pair : m_pairs) {
        if (pair.key == key)
            return &pair;
    }
    return nullptr;
}

// A replaced value keeps its place and a new key goes to the end. That order is the one SaveTo
// writes and sameTree compares.
unsigned SECPersistentTreeNode::SetString(const std::string &key, const std::string &value,
                                          bool overwrite)
{
    unsigned result = kPtnOk;
    if (!m_initialised)
        result |= kPtnNotInitialised;
    if (key.empty())
        result |= kPtnNoKey;
    if (result != kPtnOk)
        return result;
    for (auto &pair : m_pairs) {
        if (pair.key == key) {
            if (!overwrite)
                return kPtnKeyExists;
            pair.value = value;
            return kPtnOk;
        }
    }
    m_pairs.push_back({key, value});
    return kPtnOk;
}

unsigned SECPersistentTreeNode::SetInt(const std::string &key, int value, bool overwrite)
{
    return SetString(key, std::to_string(value), overwrite);
}

unsigned SECPersistentTreeNode::SetBool(const std::string &key, bool value, bool overwrite)
{
    return SetString(key, value ? "True" : "False", overwrite);
}

// Each byte becomes two letters from A to P, low nibble first: 0x2F gives 'A' + 15 and then 'A' +
// 2, so "PC".
std::string SECPersistentTreeNode::EncodeBinary(const std::uint8_t *data, std::size_t length)
{
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>('A' + (data[i] & 0x0F));
        text += static_cast<char>('A' + (data[i] >> 4));
    }
    return text;
}

bool SECPersistentTreeNode::DecodeBinary(const std::string &text, std::vector<std::uint8_t> &out)
{
    out.clear();
    if (text.empty())
        return false;
    // An odd last character is ignored by the rounding down.
    const std::size_t pairs = text.size() / 2;
    out.reserve(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const int low = text[2 * i] - 'A';
        const int high = text[2 * i + 1] - 'A';
        // A letter outside A-P would spill into the neighbouring nibble.
        if (low < 0 || low > 15 || high < 0 || high > 15) {
            out.clear();
            return false;
        }
        // Reverses EncodeBinary: "PC" gives low 15 and high 2, and 2 * 16 + 15 is 0x2F.
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

unsigned SECPersistentTreeNode::SetBinary(const std::string &key, const std::uint8_t *data,
                                          std::size_t length, bool overwrite)
{
    if (!data)
        return kPtnNoData;
    const std::string text = EncodeBinary(data, length);
    if (text.size() <= kBinaryPieceLength)
        return SetString(key, text, overwrite);
    return SplitLongValue(key, text);
}

unsigned SECPersistentTreeNode::SplitLongValue(const std::string &key, const std::string &text)
{
    // Rounds up, so a text two characters longer than one piece gives a count of 2, with the tail
    // under "_BinVal1". A cut may fall anywhere, since the pieces are joined again before
    // decoding.
    const std::size_t count = (text.size() + kBinaryPieceLength - 1) / kBinaryPieceLength;
    unsigned result = SetInt(key + "_BinCount", static_cast<int>(count), true);
    for (std::size_t i = 0; i < count && result == kPtnOk; ++i) {
        result = SetString(key + "_BinVal" + std::to_string(i),
                           text.substr(i * kBinaryPieceLength, kBinaryPieceLength), true);
    }
    return result;
}

// False means only that there is no "_BinCount" key, which tells GetBinary to try the plain key. A
// count of zero, or one that is not a number, gives true with an empty text.
bool SECPersistentTreeNode::JoinLongValue(const std::string &key, std::string &out) const
{
    out.clear();
    const auto *countPair = FindKey(key + "_BinCount");
    if (!countPair)
        return false;
    const int count = leadingInt(countPair->value);
    for (int i = 0; i < count; ++i) {
        if (const auto *piece = FindKey(key + "_BinVal" + std::to_string(i)))
            out += piece->value;
    }
    return true;
}

unsigned SECPersistentTreeNode::RemoveKey(const std::string &key)
{
    const auto it = std::find_if(m_pairs.begin(), m_pairs.end(),
                                 [&](const auto &pair) { return pair.key == key; });
    if (key.empty() || it == m_pairs.end())
        return kPtnKeyNotFound;
    m_pairs.erase(it);
    return kPtnOk;
}

unsigned SECPersistentTreeNode::GetString(const std::string &key, std::string &out,
                                          const std::string &def) const
{
    out = def;
    if (const auto *pair = FindKey(key)) {
        out = pair->value;
        return kPtnOk;
    }
    return kPtnKeyNotFound;
}

// Reads an integer the way atoi does but with defined limits: leading whitespace, one optional
// sign, then digits up to the first other character. " -12px" gives -12, and text without leading
// digits gives 0.
int leadingInt(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one above INT_MAX so that INT_MIN can still be reached after negation, and it
        // keeps a long run of digits from overflowing. "2147483648" is clamped to INT_MAX at the
        // end, while "-2147483648" comes out exactly.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The default applies only when the key is absent. A key whose text is not a number gives 0 and
// kPtnOk.
unsigned SECPersistentTreeNode::GetInt(const std::string &key, int &out, int def) const
{
    out = def;
    std::string text;
    const unsigned result = GetString(key, text);
    if (result == kPtnOk)
        out = leadingInt(text);
    return result;
}

// The default travels through int and back unchanged: 4294967295 becomes -1 and returns as
// 4294967295. A stored "-1" reads as that same value.
unsigned SECPersistentTreeNode::GetUInt(const std::string &key, unsigned &out,
                                        unsigned def) const
{
    int value = 0;
    const unsigned result = GetInt(key, value, static_cast<int>(def));
    out = static_cast<unsigned>(value);
    return result;
}

unsigned SECPersistentTreeNode::GetLong(const std::string &key, std::int32_t &out,
                                        std::int32_t def) const
{
    int value = 0;
    const unsigned result = GetInt(key, value, def);
    out = value;
    return result;
}

unsigned SECPersistentTreeNode::GetULong(const std::string &key, std::uint32_t &out,
                                         std::uint32_t def) const
{
    unsigned value = 0;
    const unsigned result = GetUInt(key, value, def);
    out = value;
    return result;
}

unsigned SECPersistentTreeNode::GetBool(const std::string &key, bool &out, bool def) const
{
    out = def;
    std::string text;
    const unsigned result = GetString(key, text);
    if (result == kPtnOk) {
        // Only ASCII letters are folded, so the result does not depend on the locale. Any spelling
        // of "true" counts as true, and every other stored text, "1" included, is false rather
        // than the default.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; });
        out = text == "TRUE";
    }
    return result;
}

unsigned SECPersistentTreeNode::GetBinary(const std::string &key,
                                          std::vector<std::uint8_t> *out) const
{
    if (!out)
        return kPtnNoData;
    out->clear();
    std::string text;
    // The split form is tried first, and the plain key is read only when no piece count exists.
    if (!JoinLongValue(key, text) && GetString(key, text) != kPtnOk)
        return kPtnKeyNotFound;
    // Text that is empty or holds a letter outside the range gives kPtnFailed with an empty
    // result, distinct from a key that is absent.
    if (!DecodeBinary(text, *out))
        return kPtnFailed;
    return kPtnOk;
}

// The path runs from this node up to the root, so the node's own name comes first and the root's
// last.
std::vector<std::string> SECPersistentTreeNode::GetPath() const
{
    std::vector<std::string> path;
    for (const SECPersistentTreeNode *node = this; node; node = node->m_parent)
        path.push_back(node->m_name);
    return path;
}

std::vector<std::string> SECPersistentTreeNode::GetChildNames() const
{
    std::vector<std::string> names;
    names.reserve(m_children.size());
    for (const SECPersistentTreeNode *child : m_children)
        names.push_back(child->name());
    return names;
}

// For each node the strategy receives the header, then the entries, then the child list. An
// uninitialised node writes nothing and turns the result to 0.
int SECPersistentTreeNode::SaveTo(SECPTNStrategy *strategy)
{
    if (!m_initialised || !strategy)
        return 0;
    int result = 1;
    visitDepthFirst(*this, [&](SECPersistentTreeNode &node) {
        if (!node.m_initialised) {
            result = 0;
            return true;
        }
        const std::vector<std::string> path = node.GetPath();
        strategy->WriteSectionHeader(path);
        for (const auto &pair : node.m_pairs)
            strategy->WriteEntry(path, pair.key, pair.value);
        strategy->WriteChildList(path, node.GetChildNames());
        return true;
    });
    return result;
}

// Merges stored data into the tree: stored keys replace equal ones, and keys or children that the
// storage lacks stay.
int SECPersistentTreeNode::LoadFrom(SECPTNStrategy *strategy)
{
    if (!m_initialised || !strategy)
        return 0;
    int result = 1;
    visitDepthFirst(*this, [&](SECPersistentTreeNode &node) {
        std::vector<std::string> childNames, keys, values;
        if (!strategy->ReadNode(node.GetPath(), childNames, keys, values)) {
            // Only a failure to read the starting node fails the load. A child that is listed but
            // cannot be read remains as it is, and the result stays 1.
            if (&node == this)
                result = 0;
            return result != 0;
        }
        for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
            node.SetString(keys[i], values[i], true);
        for (const std::string &name : childNames) {
            // An existing child is reused, so loading twice or a repeated name makes no second
            // node. New children belong to this node's factory and are made during its visit, so
            // deeper levels load only if the walk reads the child list after this callback. An
            // empty name creates nothing, because Create refuses it.
            if (!node.FindChild(name))
                node.m_factory.CreateNode(name, &node);
        }
        return true;
    });
    return result;
}

SECPTNStrategy::~SECPTNStrategy() = default;

// Compares names, pairs and children by position, so the same content in another order counts as
// different. An explicit stack replaces recursion, which keeps deep trees from exhausting the call
// stack.
bool sameTree(const SECPersistentTreeNode &a, const SECPersistentTreeNode &b)
{
    std::vector<std::pair<const SECPersistentTreeNode *, const SECPersistentTreeNode *>> stack{
        {&a, &b}};
    while (!stack.empty()) {
        // The two pointers are copied out, so they remain valid after the pop.
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x->name() != y->name() || x->pairs() != y->pairs()
            || x->children().size() != y->children().size())
            return false;
        // The child counts were found equal above, so one index serves both lists.
        for (std::size_t i = 0; i < x->children().size(); ++i)
            stack.push_back({x->children()[i], y->children()[i]});
    }
    return true;
}

} // namespace qm::editor_model
