/*
 * Builds the type trees of symbols from a reader's table of numbered descriptors.
 * TypeResolver::resolve and the table's convertType call each other: the resolver picks the
 * descriptor, the table builds its node and comes back for the children. The resolver's slot flags
 * and depth counter hold across these nested calls and stop the recursion on cyclic or very deep
 * input. Finished nodes are shared, so one node may hang below several parents.
 */
#include "objfiles/omf_type.h"

#include <cstdio>
#include <unordered_set>

namespace qm::objfiles {

std::uint8_t scalarCodeOfBaseIndex(unsigned index)
{
    static constexpr std::uint8_t codes[13] = {0, 1, 2, 3, 4, 5, 8, 9, 12, 14, 16, 1, 13};
    return index < 13 ? codes[index] : 0;
}

TypeRef makeScalar(std::uint8_t code)
{
    // Nodes never change once built, so one node per scalar code serves every tree.
    static const std::array<TypeRef, 256> scalars = [] {
        std::array<TypeRef, 256> all;
        for (unsigned c = 0; c < 256; ++c) {
            auto node = std::make_shared<OmfTypeNode>();
            node->code = std::uint8_t(c);
            all[c] = node;
        }
        return all;
    }();
    return scalars[code];
}

void computeTypeHeight(OmfTypeNode &node)
{
    // An absent child counts as 0, so a leaf gets 1 and a pointer to a scalar gets 2. The
    // children's heights must be final by now, since only one level is looked at.
    std::uint16_t below = std::max(typeHeightOf(node.target), typeHeightOf(node.parameter));
    for (const OmfMemberItem &m : node.members)
        below = std::max(below, typeHeightOf(m.type));
    node.height = static_cast<std::uint16_t>(below + 1);
}

std::size_t countTypeNodes(const TypeRef &root)
{
    std::unordered_set<const OmfTypeNode *> seen;
    std::vector<const OmfTypeNode *> todo;
    if (root)
        todo.push_back(root.get());
    while (!todo.empty()) {
        const OmfTypeNode *n = todo.back();
        todo.pop_back();
        // A node reached again by another path is skipped whole, so shared nodes are neither
        // counted nor walked twice.
        if (!seen.insert(n).second)
            continue;
        for (const OmfMemberItem &m : n->members) {
            if (m.type)
                todo.push_back(m.type.get());
        }
        if (n->target)
            todo.push_back(n->target.get());
        if (n->parameter)
            todo.push_back(n->parameter.get());
    }
    return seen.size();
}

TypeRef TypeResolver::resolve(unsigned number, std::uint8_t preset)
{
    if (number <= 12)
        return makeScalar(scalarCodeOfBaseIndex(number));
    const std::size_t count = m_table.typeCount();
    // The lower bound is tested first so that the unsigned subtraction cannot wrap.
    if (number < m_first || number - m_first >= count)
        return makeScalar(preset);
    const std::size_t slot = number - m_first;
    if (m_converted.size() < count)
        m_converted.resize(count);
    if (m_converting.size() < count)
        m_converting.resize(count);
    // A stored tree is reused only where it fits under the depth bound: chained types would
    // otherwise join into one tree of any depth.
    const TypeRef &stored = m_converted[slot];
    // The limit is 65: at depth 60 a stored tree of height 5 is reused, while one of height 6 is
    // cut below.
    const bool tooDeep = stored && !fitsBelow(stored, m_depth);
    if (stored && !tooDeep)
        return stored;
    if (tooDeep || m_converting[slot] || m_depth > kMaxTypeDepth) {
        // A type that contains itself (a list node's "next" pointer) is cut at the repeat:
        // a structure is delivered without its members, so every tree stays finite.
        if (m_table.typeCode(slot) != TypeStruct)
            return makeScalar(preset);
        auto shallow = std::make_shared<OmfTypeNode>();
        shallow->code = TypeStruct;
        shallow->hasPayload = true;
        shallow->size = m_table.structSize(slot);
        return shallow;
    }
    m_converting[slot] = true;
    ++m_depth;
    // The slot's flag and m_depth are raised before this call, because the children it resolves
    // come back through this same object.
    TypeRef node = m_table.convertType(slot, number, preset);
    --m_depth;
    m_converting[slot] = false;
    // The memo is keyed by slot alone, while convertType also takes the caller's preset. A node
    // without payload is not stored and is converted again next time.
    if (node->hasPayload)
        m_converted[slot] = node;
    return node;
}

void logTypeTableRemoval(const TypeDescriptorTable &table, unsigned firstNumber,
                         const char *(*label)(std::uint8_t code), bool headerWhenEmpty,
                         const std::function<void(const std::string &)> &writeLine)
{
    const std::size_t count = table.typeCount();
    if (count == 0 && !headerWhenEmpty)
        return;
    writeLine("Removing TypeDef Record\n");
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t code = table.typeCode(i);
        char line[64];
        // With a 20-digit index the text is 53 characters plus the terminator, which fits the 64
        // bytes.
        std::snprintf(line, sizeof line, "Removing TypeDescript:%02X, index:%zu\n", code,
                      i + firstNumber);
        writeLine(line);
        if (const char *removed = label(code))
            writeLine(removed);
    }
}

} // namespace qm::objfiles
