#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::editor_model {

class SECPersistentTreeNode;
class SECPTNStrategy;

// Result codes of the node operations; two failed checks may combine their bits.
enum PtnResult : unsigned {
    kPtnOk = 0,
    kPtnAlreadyCreated = 0x1,
    kPtnNotInitialised = 0x2,
    kPtnNoName = 0x4,         ///< empty name (create) or no child (add child)
    kPtnNoKey = 0x8,
    kPtnKeyExists = 0x10,     ///< the key exists and overwriting was not allowed
    kPtnSiblingExists = 0x20,
    kPtnKeyNotFound = 0x40,
    kPtnNoData = 0x80,
    kPtnEncodeFailed = 0x100,
    kPtnFailed = 0xFFFF,      ///< attaching to the parent or decoding failed
};

// Makes nodes and owns them: destroying the factory deletes every node it made.
class SECPTNFactory
{
public:
    SECPTNFactory();
    ~SECPTNFactory();
    SECPTNFactory(const SECPTNFactory &) = delete;
    SECPTNFactory &operator=(const SECPTNFactory &) = delete;

    /// The new node attached to `parent`, or nullptr when its Create failed (an empty name, a
    /// sibling of that name); a failed node is deleted at once.
    SECPersistentTreeNode *CreateNode(const std::string &name,
                                      SECPersistentTreeNode *parent = nullptr);
    std::size_t size() const { return m_nodes.size(); }

private:
    std::vector<std::unique_ptr<SECPersistentTreeNode>> m_nodes;
};

// One node of the tree that every workspace save and load goes through: a name, children in the
// order they were added (names unique among siblings, compared byte for byte) and key/value
// pairs in the order they were added (keys unique).
class SECPersistentTreeNode
{
public:
    struct SECPersTreeNodeKeyValuePair
    {
        std::string key;
        std::string value;
        bool operator==(const SECPersTreeNodeKeyValuePair &) const = default;
    };

    static constexpr std::size_t kBinaryPieceLength = 250;

    SECPersistentTreeNode();
    virtual ~SECPersistentTreeNode();
    SECPersistentTreeNode(const SECPersistentTreeNode &) = delete;
    SECPersistentTreeNode &operator=(const SECPersistentTreeNode &) = delete;

    virtual unsigned Create(const std::string &name, SECPersistentTreeNode *parent = nullptr);
    virtual unsigned SetInt(const std::string &key, int value, bool overwrite = true);
    virtual unsigned SetString(const std::string &key, const std::string &value,
                               bool overwrite = true);
    virtual unsigned SetBool(const std::string &key, bool value, bool overwrite = true);
    virtual unsigned SetBinary(const std::string &key, const std::uint8_t *data,
                               std::size_t length, bool overwrite = true);
    virtual unsigned RemoveKey(const std::string &key);
    virtual unsigned GetString(const std::string &key, std::string &out,
                               const std::string &def = {}) const;
    virtual unsigned GetInt(const std::string &key, int &out, int def = 0) const;
    virtual unsigned GetUInt(const std::string &key, unsigned &out, unsigned def = 0) const;
    /// Long is 32 bits, as in the files written on Windows.
    virtual unsigned GetLong(const std::string &key, std::int32_t &out,
                             std::int32_t def = 0) const;
    virtual unsigned GetULong(const std::string &key, std::uint32_t &out,
                              std::uint32_t def = 0) const;
    virtual unsigned GetBool(const std::string &key, bool &out, bool def = false) const;
    /// `out` null gives kPtnNoData; otherwise it receives the decoded bytes.
    virtual unsigned GetBinary(const std::string &key, std::vector<std::uint8_t> *out) const;
    /// 1 when every child's save returned non-zero; 0 without a strategy or when uninitialised.
    virtual int SaveTo(SECPTNStrategy *strategy);
    /// 0 when this node's own section could not be read; the children's results do not count.
    virtual int LoadFrom(SECPTNStrategy *strategy);
    virtual unsigned AddChild(SECPersistentTreeNode *child);

    SECPersistentTreeNode *FindChild(const std::string &name) const;
    const SECPersTreeNodeKeyValuePair *FindKey(const std::string &key) const;
    /// The names from this node up to the root.
    std::vector<std::string> GetPath() const;
    std::vector<std::string> GetChildNames() const;

    const std::string &name() const { return m_name; }
    SECPersistentTreeNode *parent() const { return m_parent; }
    bool isInitialised() const { return m_initialised; }
    const std::vector<SECPersistentTreeNode *> &children() const { return m_children; }
    const std::vector<SECPersTreeNodeKeyValuePair> &pairs() const { return m_pairs; }
    /// The factory that owns the children made while reading.
    SECPTNFactory &factory() { return m_factory; }

    static std::string EncodeBinary(const std::uint8_t *data, std::size_t length);
    /// False for an empty text or a letter outside "A".."P"; an unpaired last letter is ignored.
    static bool DecodeBinary(const std::string &text, std::vector<std::uint8_t> &out);

protected:
    unsigned SplitLongValue(const std::string &key, const std::string &text);
    bool JoinLongValue(const std::string &key, std::string &out) const;

private:
    friend class SECPTNFactory;

    std::string m_name;
    SECPersistentTreeNode *m_parent = nullptr;
    SECPTNFactory m_factory;
    std::vector<SECPersistentTreeNode *> m_children;
    std::vector<SECPersTreeNodeKeyValuePair> m_pairs;
    bool m_initialised = false;
};

/// Same names, pairs and children in the same order, all the way down.
bool sameTree(const SECPersistentTreeNode &a, const SECPersistentTreeNode &b);

/// Calls `visit` for the node and every node below it, parents before children and children
/// in order; children that `visit` adds are visited too. Without recursion, because a file list
/// is a chain thousands of nodes deep. `visit` returns false to stop.
template<typename Visit>
bool visitDepthFirst(SECPersistentTreeNode &node, Visit visit)
{
    std::vector<SECPersistentTreeNode *> stack{&node};
    while (!stack.empty()) {
        SECPersistentTreeNode *current = stack.back();
        stack.pop_back();
        if (!visit(*current))
            return false;
        const auto &children = current->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return true;
}

/// The leading decimal number of a text, as atoi reads it (blanks, a sign, digits; 0 when there
/// is none), held to the range of int.
int leadingInt(const std::string &text);

// The storage of a tree. SaveTo calls the three writes per node, parents before children;
// LoadFrom calls ReadNode per node. Results: non-zero is success.
class SECPTNStrategy
{
public:
    virtual ~SECPTNStrategy();
    virtual int WriteSectionHeader(const std::vector<std::string> &path) = 0;
    virtual int WriteEntry(const std::vector<std::string> &path, const std::string &key,
                           const std::string &value) = 0;
    virtual int WriteChildList(const std::vector<std::string> &path,
                               const std::vector<std::string> &childNames) = 0;
    virtual int ReadNode(const std::vector<std::string> &path,
                         std::vector<std::string> &childNames, std::vector<std::string> &keys,
                         std::vector<std::string> &values) = 0;
};

} // namespace qm::editor_model
