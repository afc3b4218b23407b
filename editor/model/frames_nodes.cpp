/*
 * Stores the main window and the frames of every document under a "Frames" node, and reads them
 * back. The nesting is main frame beside child frames, then documents, then views, with the
 * numbers in the node names taken from vector positions. Loading follows the order of the tree's
 * children instead of those numbers. Optional values are left out when absent.
 */
#include "editor/model/frames_nodes.h"

namespace qm::editor_model {

bool saveFramesNode(SECPTNFactory &factory, SECPersistentTreeNode *root,
                    const FramesRecord &frames)
{
    // A null root and a failed node take the same way out, before anything is written below
    // "Frames".
    SECPersistentTreeNode *node = root ? factory.CreateNode("Frames", root) : nullptr;
    if (!node)
        return false;
    SECPersistentTreeNode *main = factory.CreateNode("MainFrame", node);
    if (frames.mainPlacement)
        writePlacement(*main, "WindowPlacement", *frames.mainPlacement);
    main->SetString("Title", frames.title);
    SECPersistentTreeNode *children = factory.CreateNode("ChildFrames", node);
    int additional = 0; // one counter over the whole file
    for (std::size_t d = 0; d < frames.documents.size(); ++d) {
        SECPersistentTreeNode *doc
            = factory.CreateNode("Document-" + std::to_string(d), children);
        const auto &list = frames.documents[d].frames;
        for (std::size_t v = 0; v < list.size(); ++v) {
            const ViewFrameRecord &frame = list[v];
            SECPersistentTreeNode *view
                = factory.CreateNode("ViewFrame-" + std::to_string(v), doc);
            view->SetString("DocPathName", frame.docPathName);
            view->SetString("DocumentString", frame.documentString);
            if (frame.docTemplateIndex)
                view->SetInt("DocTemplateIndex", *frame.docTemplateIndex);
            if (frame.placement)
                writePlacement(*view, "WindowPlacement", *frame.placement);
            view->SetBool("IsActiveChildFrame", frame.active);
            // The counter does not restart: a frame with two extra panes gets numbers 0 and 1, and
            // the next frame with one gets 2.
            for (int pane = 0; pane < frame.additionalViews; ++pane) {
                SECPersistentTreeNode *extra = factory.CreateNode(
                    "AdditionalViewPerFrame-" + std::to_string(additional++), view);
                extra->SetString("DocumentString", frame.documentString);
                if (frame.docTemplateIndex)
                    extra->SetInt("DocTemplateIndex", *frame.docTemplateIndex);
            }
        }
    }
    return true;
}

std::optional<FramesRecord> loadFramesNode(const SECPersistentTreeNode &root)
{
    const SECPersistentTreeNode *node = root.FindChild("Frames");
    if (!node)
        return std::nullopt;
    FramesRecord frames;
    if (const SECPersistentTreeNode *main = node->FindChild("MainFrame")) {
        frames.mainPlacement = readPlacement(*main, "WindowPlacement");
        main->GetString("Title", frames.title);
    }
    // Without child frames the main window's data is still returned, with no documents.
    const SECPersistentTreeNode *children = node->FindChild("ChildFrames");
    if (!children)
        return frames;
    for (const SECPersistentTreeNode *doc : children->children()) {
        DocumentFramesRecord record;
        for (const SECPersistentTreeNode *view : doc->children()) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test that passes over other children.
            if (view->name().rfind("ViewFrame-", 0) != 0)
                continue;
            ViewFrameRecord frame;
            view->GetString("DocPathName", frame.docPathName);
            view->GetString("DocumentString", frame.documentString);
            // A missing index loads as 0, so a frame saved without one comes back with 0 rather
            // than none.
            int index = 0;
            view->GetInt("DocTemplateIndex", index, 0);
            frame.docTemplateIndex = index;
            frame.placement = readPlacement(*view, "WindowPlacement");
            view->GetBool("IsActiveChildFrame", frame.active, false);
            record.frames.push_back(std::move(frame));
        }
        // A document without views still adds an empty record, which keeps the later documents at
        // their positions.
        frames.documents.push_back(std::move(record));
    }
    return frames;
}

} // namespace qm::editor_model
