/*
 * Looks up the editor's word in the browse records and takes the editor to its definition or
 * references. Both Go to commands filter the matches through candidates(), offer a choice when
 * several remain, keep the result in m_symbol and jump through jumpTo(). Previous and Next
 * Reference then walk that stored symbol without a new lookup, with m_referenceIndex as the
 * position.
 */
#include "source_navigation.h"

#include "platform/message_box.h"
#include "resources/command_ids.h"

#include <algorithm>

namespace qm::app {

namespace cmd = resources::cmd;

static void tell(const std::string &text)
{
    platform::ShowMessage(text, platform::Icon::None, platform::Buttons::Ok);
}

static std::string symbolMessage(const std::string &word, const char *what)
{
    return "Symbol \"" + word + "\" " + what + "! ";
}

SourceNavigation::SourceNavigation(NavigationHost &host)
    : m_host(host)
{ }

void SourceNavigation::registerWith(CommandHub &hub, const QWidget *context)
{
    m_handlers = hub.handlerToken(context);
    m_handlers.setHandler(cmd::GoToDefinition, [this] { OnGoToDefinition(); });
    m_handlers.setHandler(cmd::GoToReference, [this] { OnGoToReference(); });
    m_handlers.setHandler(cmd::PreviousReference, [this] { OnPreviousReference(); });
    m_handlers.setHandler(cmd::NextReference, [this] { OnNextReference(); });
}

// Three checks, each with its own message: records must exist, the word must be found, and a match
// must carry what the command needs. A symbol with references but no definition stays for Go to
// Reference and is dropped for Go to Definition. A returned vector is never empty, so the callers
// use front() unchecked.
std::optional<std::vector<objfiles::CBrowseSymbol>>
SourceNavigation::candidates(const std::string &word, bool definitions)
{
    const objfiles::CBrowseInfo *info = m_host.browseInfo();
    if (!info || info->GetSymbolCount() < 1) {
        tell("No browse information available!\r\n\r\nPlease check your compiler settings and "
             "rebuild the project. ");
        return std::nullopt;
    }
    std::vector<objfiles::CBrowseSymbol> found;
    if (!info->FindSymbol(word, found) || found.empty()) {
        tell(symbolMessage(word, "not found"));
        return std::nullopt;
    }
    std::vector<objfiles::CBrowseSymbol> out;
    for (const objfiles::CBrowseSymbol &s : found) {
        if (definitions ? !s.definition.IsEmpty() : !s.references.empty())
            out.push_back(s);
    }
    if (out.empty()) {
        tell(symbolMessage(word, definitions ? "definition not found" : "reference not found"));
        return std::nullopt;
    }
    return out;
}

bool SourceNavigation::jumpTo(const objfiles::CBrowseLocation &location)
{
    if (location.file.empty() || location.line == 0)
        return false;
    // Browse lines count from 1, the editor's from 0.
    const int line = location.line >= 2 ? location.line - 1 : 0;
    // Pushed before the jump, while the editor is still at the place being left. A location
    // refused above adds no entry.
    m_host.pushNavigationEntry(true, true);
    m_host.goToFileLine(line, location.module, location.file);
    return true;
}

void SourceNavigation::OnGoToDefinition()
{
    const std::string word = m_host.browseWord();
    const auto found = candidates(word, true);
    if (!found)
        return;
    m_symbol = found->front();
    objfiles::CBrowseLocation target = m_symbol.definition;
    if (found->size() > 1) {
        const auto chosen = m_host.chooseSymbol(1, *found, m_host.caretLocation(), word);
        // Cancel: the first candidate stays current and the reference index as it was.
        if (!chosen)
            return;
        m_symbol = chosen->first;
        target = chosen->second;
    }
    // Reset before the jump, so even after a failed jump the walk belongs to the new symbol: with
    // three references, Next Reference goes to index 1.
    m_referenceIndex = 0;
    if (!jumpTo(target))
        tell(symbolMessage(word, "definition not found"));
}

void SourceNavigation::OnGoToReference()
{
    const std::string word = m_host.browseWord();
    const auto found = candidates(word, false);
    if (!found)
        return;
    m_symbol = found->front();
    if (found->size() > 1) {
        const auto chosen = m_host.chooseSymbol(0, *found, m_host.caretLocation(), word);
        if (!chosen)
            return;
        m_symbol = chosen->first;
    }
    m_referenceIndex = 0;
    if (m_symbol.references.empty() || !jumpTo(m_symbol.references.front()))
        tell(symbolMessage(word, "reference not found"));
}

void SourceNavigation::stepReference(int delta)
{
    const int n = int(m_symbol.references.size());
    if (n == 0)
        return;
    // An index left from a longer symbol (a Cancel in the choice keeps it) is first brought
    // to the last reference.
    int index = std::min(m_referenceIndex, n - 1) + delta;
    // The walk wraps at both ends. With three references, +1 from index 2 gives 3 and becomes 0;
    // -1 from index 0 gives -1 and becomes 2.
    if (index < 0)
        index = n - 1;
    else if (index >= n)
        index = 0;
    m_referenceIndex = index;
    jumpTo(m_symbol.references[std::size_t(index)]);
}

void SourceNavigation::OnPreviousReference()
{
    stepReference(-1);
}

void SourceNavigation::OnNextReference()
{
    stepReference(1);
}

} // namespace qm::app
