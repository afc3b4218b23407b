#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::objfiles {

struct OmfTypeNode;
/// Type trees are immutable once built and shared between the live tables and the cache, so
/// a node lives as long as any table that holds it.
using TypeRef = std::shared_ptr<const OmfTypeNode>;

enum TypeCode : std::uint8_t {
    TypeMemberList = 0x20,
    TypePointer = 0x21,
    TypeArray = 0x22,
    TypeFunction = 0x23,
    TypeStruct = 0x25,
    TypeBitField = 0x26,
    TypeMember = 0x27,
};

struct OmfMemberItem
{
    std::uint32_t offset = 0;
    TypeRef type;
    std::string name;
};

/// One node of a symbol's type tree. Only the fields of the node's code are meaningful;
/// a scalar (code below 0x20) has no payload.
struct OmfTypeNode
{
    std::uint8_t code = 0;
    bool hasPayload = false;
    // 0x20 member list, 0x27 member (one item)
    std::vector<OmfMemberItem> members;
    // 0x21 pointer: [0] kind (1 typed, 2 memory-space, 0 generic), [1] attribute, [2] size,
    // [3] memory space, [4] extra attribute. 0x26 bit field: [2] base, [3] offset, [4] width.
    std::array<std::uint8_t, 5> bytes{};
    // 0x22 array
    std::vector<std::uint16_t> dimensions;
    // 0x25 structure or union
    std::uint16_t size = 0;
    bool isUnion = false;
    // 0x21 pointed-to, 0x22 element, 0x23 return, 0x25 member list
    TypeRef target;
    // 0x23 parameter type
    TypeRef parameter;
    /// Nodes on the longest path down from this one (a leaf is 1). Readers bound it, so walking
    /// or freeing a tree never runs deep, however a damaged file links its types.
    std::uint16_t height = 1;
};

/// The height of a tree, 0 for none.
inline std::uint16_t typeHeightOf(const TypeRef &root)
{
    return root ? root->height : 0;
}

/// How deep the readers build a type tree; deeper descriptors are cut.
inline constexpr int kMaxTypeDepth = 64;

/// Whether a tree already built may hang below a node at `depth` without passing the bound.
inline bool fitsBelow(const TypeRef &stored, int depth)
{
    return depth + typeHeightOf(stored) <= kMaxTypeDepth + 1;
}

/// Sets `node.height` from its children; call once the node's children are in place.
void computeTypeHeight(OmfTypeNode &node);

/// Scalar type code of a predefined base type index 0..12 of both object formats.
std::uint8_t scalarCodeOfBaseIndex(unsigned index);

TypeRef makeScalar(std::uint8_t code);

/// Nodes in the tree, counting a shared node once; for tests and bounds checks.
std::size_t countTypeNodes(const TypeRef &root);

/// What a type resolver needs of a reader's table of type descriptors. Slots count from 0;
/// a descriptor's number is the table's first number plus its slot.
class TypeDescriptorTable
{
public:
    virtual std::size_t typeCount() const = 0;
    virtual std::uint8_t typeCode(std::size_t slot) const = 0;
    /// Byte size of a structure descriptor (code 0x25).
    virtual std::uint16_t structSize(std::size_t slot) const = 0;
    /// Builds the node of one descriptor, its height set; children come from the resolver.
    virtual TypeRef convertType(std::size_t slot, unsigned number, std::uint8_t preset) = 0;

protected:
    ~TypeDescriptorTable() = default;
};

/// Turns type numbers into trees for both object formats. Numbers 0..12 are the base types;
/// a number outside the table gives the scalar `preset`. Trees are memoised per number, a type
/// that contains itself is cut at the repeat (a structure keeps its size, not its members),
/// and no tree grows past kMaxTypeDepth, however a crafted file links its descriptors.
class TypeResolver
{
public:
    TypeResolver(TypeDescriptorTable &table, unsigned firstNumber)
        : m_table(table), m_first(firstNumber)
    {}

    TypeRef resolve(unsigned number, std::uint8_t preset);
    /// Forgets every tree built: the table was replaced or dropped.
    void clear() { m_converted.clear(); }

private:
    TypeDescriptorTable &m_table;
    unsigned m_first = 0;
    std::vector<TypeRef> m_converted; // by slot; null until built
    std::vector<bool> m_converting;
    int m_depth = 0;
};

/// Writes what dropping a type table logs: a header, then per descriptor its code and number,
/// and the removal line `label` gives for the code (null for none). An empty table writes the
/// header only when `headerWhenEmpty`.
void logTypeTableRemoval(const TypeDescriptorTable &table, unsigned firstNumber,
                         const char *(*label)(std::uint8_t code), bool headerWhenEmpty,
                         const std::function<void(const std::string &)> &writeLine);

} // namespace qm::objfiles
