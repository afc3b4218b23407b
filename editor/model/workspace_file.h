#pragma once

#include "editor/model/persistent_tree.h"
#include "platform/result.h"

#include <memory>
#include <string>
#include <string_view>

namespace qm::editor_model {

class SECPTNStrategyProfile;

inline constexpr const char *kWorkspaceRoot = "WorkState_v1_1";
inline constexpr const char *kInvalidWorkspaceText =
    "Invalid workspace. Operation has been cancelled.";

/// A tree that the file cannot carry unchanged is refused before anything is written: a value
/// over 254 characters, a key list over 8,190, a name or value holding "]" (names), CR, LF or
/// NUL, a name with blanks at its ends, siblings equal ignoring case, a name ending in the end
/// marker where it is not the root's last child. The message names the node and key.
Status checkTreeForSave(const SECPersistentTreeNode &root);

/// Checks the tree, writes it through a temporary file and replaces `path`. On failure the old
/// file is untouched and the message reads "The workspace could not be saved: <path>: <reason>".
/// `strategy` lets tests inject write faults; by default a plain profile strategy is used.
Status writeWorkspaceTree(SECPersistentTreeNode &root, const std::string &path,
                          SECPTNStrategyProfile *strategy = nullptr);

/// Reads and checks the whole file: it must end each line, hold no NUL, stay within 64 MB, have
/// a root section with entries, and every listed child but the end marker must have its section.
/// The message names the file and the line.
Result<std::unique_ptr<SECPersistentTreeNode>> readWorkspaceTree(const std::string &path);
/// The same checks over bytes already in memory; `fileName` names them in messages.
Result<std::unique_ptr<SECPersistentTreeNode>> parseWorkspaceTree(std::string_view bytes,
                                                                  const std::string &fileName);

} // namespace qm::editor_model
