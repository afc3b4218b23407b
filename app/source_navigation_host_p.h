#pragma once

#include "app/source_navigation.h"

namespace qm::app {

class CMainFrame;

// Source navigation over the frame's browse records, editor context record, documents and
// the definition list dialog.
class FrameNavigationHost final : public NavigationHost
{
public:
    explicit FrameNavigationHost(CMainFrame &frame) : m_frame(frame) { }

    const objfiles::CBrowseInfo *browseInfo() const override;
    std::string browseWord() const override;
    objfiles::CBrowseLocation caretLocation() const override;
    std::optional<std::pair<objfiles::CBrowseSymbol, objfiles::CBrowseLocation>>
    chooseSymbol(int mode, const std::vector<objfiles::CBrowseSymbol> &symbols,
                 const objfiles::CBrowseLocation &caret, const std::string &word) override;
    void pushNavigationEntry(bool toBack, bool clearForward) override;
    void goToFileLine(int line, const std::string &module, const std::string &file) override;

private:
    CMainFrame &m_frame;
};

} // namespace qm::app
