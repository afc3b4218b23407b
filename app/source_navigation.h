#pragma once

#include "app/command_hub.h"
#include "objfiles/browse_info.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::app {

// What source navigation needs of the frame. User-interface thread only.
class NavigationHost
{
public:
    virtual ~NavigationHost() = default;
    /// The browse records of the last load; null when there are none.
    virtual const objfiles::CBrowseInfo *browseInfo() const = 0;
    /// The word under the mouse when the editor's context menu opened.
    virtual std::string browseWord() const = 0;
    /// The active document's path and caret line counted from 1; an empty file without one.
    virtual objfiles::CBrowseLocation caretLocation() const = 0;
    /// The choice among symbols of one name (mode 1 definitions, 0 references): the chosen
    /// symbol and its definition, or nothing on Cancel.
    virtual std::optional<std::pair<objfiles::CBrowseSymbol, objfiles::CBrowseLocation>>
    chooseSymbol(int mode, const std::vector<objfiles::CBrowseSymbol> &symbols,
                 const objfiles::CBrowseLocation &caret, const std::string &word) = 0;
    virtual void pushNavigationEntry(bool toBack, bool clearForward) = 0;
    /// Opens the file (an object file's Windows path is resolved through the project) and
    /// selects the line, counted from 0.
    virtual void goToFileLine(int line, const std::string &module, const std::string &file) = 0;
};

// Go to Definition, Go to Reference and the walk through the current symbol's references.
// The current symbol and the reference index outlive builds and project closes: they change
// only with the next Go to Definition or Go to Reference.
class SourceNavigation
{
public:
    explicit SourceNavigation(NavigationHost &host);

    void registerWith(CommandHub &hub, const QWidget *context);

    void OnGoToDefinition();
    void OnGoToReference();
    void OnPreviousReference();
    void OnNextReference();

    bool hasReferences() const { return !m_symbol.references.empty(); }
    const objfiles::CBrowseSymbol &currentSymbol() const { return m_symbol; }
    int referenceIndex() const { return m_referenceIndex; }

private:
    /// The word's candidates, or nothing after the message that says why.
    std::optional<std::vector<objfiles::CBrowseSymbol>> candidates(const std::string &word,
                                                                   bool definitions);
    /// False when the location names no place.
    bool jumpTo(const objfiles::CBrowseLocation &location);
    void stepReference(int delta);

    NavigationHost &m_host;
    objfiles::CBrowseSymbol m_symbol;
    int m_referenceIndex = 0;
    HandlerToken m_handlers;
};

} // namespace qm::app
