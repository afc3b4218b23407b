#pragma once

#include "app/source_navigation.h"

class QWidget;

namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::editor {
class DocumentManager;
struct EditorContextRecord;
} // namespace qm::editor

namespace qm::app {

// Source navigation over the session's browse records, the editor's context record, the
// documents and the definition list dialog.
class FrameNavigationHost final : public NavigationHost
{
public:
    struct Parts
    {
        QWidget &window; ///< owns the definition list dialog
        const debug::DebugSession &debug;
        editor::DocumentManager &documents;
        /// What the editor's context menu stored when it last opened.
        const editor::EditorContextRecord &context;
    };
    explicit FrameNavigationHost(Parts parts) : m_parts(parts) { }

    const objfiles::CBrowseInfo *browseInfo() const override;
    std::string browseWord() const override;
    objfiles::CBrowseLocation caretLocation() const override;
    std::optional<std::pair<objfiles::CBrowseSymbol, objfiles::CBrowseLocation>>
    chooseSymbol(int mode, const std::vector<objfiles::CBrowseSymbol> &symbols,
                 const objfiles::CBrowseLocation &caret, const std::string &word) override;
    void pushNavigationEntry(bool toBack, bool clearForward) override;
    void goToFileLine(int line, const std::string &module, const std::string &file) override;

private:
    Parts m_parts;
};

} // namespace qm::app
