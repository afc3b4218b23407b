#pragma once

#include "editor/model/dock_state.h"
#include "editor/model/persistent_tree.h"

#include <optional>
#include <string>
#include <vector>

namespace qm::editor_model {

inline constexpr const char *kSourceDocumentString = "Source File";

// One frame showing a document, as "ViewFrame-%d" stores it.
struct ViewFrameRecord
{
    std::string docPathName; ///< relative to the workspace folder in the file
    std::string documentString = kSourceDocumentString;
    std::optional<int> docTemplateIndex = 0; ///< not written when the template was not found
    std::optional<WindowPlacement> placement;
    bool active = false;
    /// Further panes of the frame's splitter; written as "AdditionalViewPerFrame-%d", not read.
    int additionalViews = 0;
    bool operator==(const ViewFrameRecord &) const = default;
};

struct DocumentFramesRecord
{
    std::vector<ViewFrameRecord> frames; ///< empty for a document that has no path yet
    bool operator==(const DocumentFramesRecord &) const = default;
};

// "Frames": the main window and every document's frames.
struct FramesRecord
{
    std::optional<WindowPlacement> mainPlacement;
    std::string title;
    std::vector<DocumentFramesRecord> documents;
    bool operator==(const FramesRecord &) const = default;
};

/// Adds "Frames" to the root; false when a node cannot be added.
bool saveFramesNode(SECPTNFactory &factory, SECPersistentTreeNode *root,
                    const FramesRecord &frames);
/// None when the tree has no "Frames" (a workspace without project data).
std::optional<FramesRecord> loadFramesNode(const SECPersistentTreeNode &root);

} // namespace qm::editor_model
