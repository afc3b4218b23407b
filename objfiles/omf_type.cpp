#include "objfiles/omf_type.h"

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

} // namespace qm::objfiles
