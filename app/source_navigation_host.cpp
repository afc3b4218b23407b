/*
 * Answers source navigation's questions from the debug session, the stored context record and the
 * active document, and passes its jumps on to the document manager. It keeps no state beyond the
 * references in m_parts, so each answer is read afresh.
 */
#include "app/source_navigation_host_p.h"

#include "app/go_to_definition_dialog.h"
#include "debug/debug_session.h"
#include "editor/document_manager.h"
#include "editor/editor_host.h"
#include "platform/gui/modal_dialog.h"

namespace qm::app {

const objfiles::CBrowseInfo *FrameNavigationHost::browseInfo() const
{
    return m_parts.debug.browseInfo();
}

std::string FrameNavigationHost::browseWord() const
{
    return m_parts.context.browseWord;
}

objfiles::CBrowseLocation FrameNavigationHost::caretLocation() const
{
    objfiles::CBrowseLocation caret;
    editor::DocumentManager &documents = m_parts.documents;
    if (documents.activeDocumentPath(caret.file))
        caret.line = documents.activePlaceLine() + 1;
    return caret;
}

std::optional<std::pair<objfiles::CBrowseSymbol, objfiles::CBrowseLocation>>
FrameNavigationHost::chooseSymbol(int mode, const std::vector<objfiles::CBrowseSymbol> &symbols,
                                  const objfiles::CBrowseLocation &caret,
                                  const std::string &word)
{
    CGoToDefinitionDlg dialog(mode, symbols, caret.file, {}, {}, word, caret.line, &m_parts.window);
    if (platform::execModal(dialog, "GoToDefinitionDialog") != QDialog::Accepted)
        return std::nullopt;
    return std::make_pair(dialog.GetSelectedSymbol(), dialog.GetSelectedLocation());
}

void FrameNavigationHost::pushNavigationEntry(bool toBack, bool clearForward)
{
    m_parts.documents.pushNavigationEntry(toBack, clearForward);
}

// The module is left unnamed because the jump here goes by file and line alone.
void FrameNavigationHost::goToFileLine(int line, const std::string &, const std::string &file)
{
    m_parts.documents.goToFileLine(line, file);
}

} // namespace qm::app
