/*
 * Routes file and folder choices through one installed responder. The four get functions each fill
 * a request and hand it to runFileDialog, which asks the responder, evens out its answer and
 * returns it; they then turn that into an optional or a list. The installed pointer is the only
 * shared state, so a responder must be in place before a choice can be made; until then callers
 * see a cancel.
 */
#include "file_dialog_service.h"

#include "platform/log.h"
#include "platform/paths.h"

namespace qm::platform {

// Not owned: whoever installs a responder keeps it alive until another one, or nullptr, takes its
// place.
static FileDialogResponder *s_responder = nullptr;

FileDialogResponder *installFileDialogResponder(FileDialogResponder *responder)
{
    FileDialogResponder *old = s_responder;
    s_responder = responder;
    return old;
}

FileDialogResult runFileDialog(const FileDialogRequest &request)
{
    if (!s_responder) {
        log::debug("dialog", "no file dialog available: " + request.caption);
        return {};
    }
    FileDialogResult result = s_responder->respond(request);
    // An accept without paths is turned into a cancel, so once accepted is true the callers may
    // take paths.front() without a check.
    if (result.accepted && result.paths.empty())
        result.accepted = false;
    // A path chosen for opening is passed on unchanged, since adding an extension would name
    // another file.
    if (request.kind == FileDialogKind::Save && result.accepted) {
        for (auto &p : result.paths)
            p = withDefaultExtension(p, request.defaultExtension);
    }
    return result;
}

std::optional<std::string> getOpenFileName(const std::string &caption, const std::string &folder,
                                           const std::string &filter)
{
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.caption = caption;
    r.folder = folder;
    r.filter = filter;
    auto result = runFileDialog(r);
    if (!result.accepted)
        return std::nullopt;
    return result.paths.front();
}

std::vector<std::string> getOpenFileNames(const std::string &caption, const std::string &folder,
                                          const std::string &filter)
{
    FileDialogRequest r;
    r.kind = FileDialogKind::OpenMany;
    r.caption = caption;
    r.folder = folder;
    r.filter = filter;
    auto result = runFileDialog(r);
    // A cancel gives an empty list and an accepted answer holds at least one path, so callers can
    // tell the two apart.
    return result.accepted ? result.paths : std::vector<std::string>{};
}

std::optional<std::string> getSaveFileName(const std::string &caption,
                                           const std::string &fileName,
                                           const std::string &filter,
                                           const std::string &defaultExtension)
{
    FileDialogRequest r;
    r.kind = FileDialogKind::Save;
    r.caption = caption;
    r.fileName = fileName;
    // The starting folder comes from the proposed name, so callers pass none; confirmOverwrite
    // keeps its default of true.
    r.folder = GetDirectoryPart(fileName);
    r.filter = filter;
    r.defaultExtension = defaultExtension;
    auto result = runFileDialog(r);
    if (!result.accepted)
        return std::nullopt;
    return result.paths.front();
}

std::optional<std::string> getExistingFolder(const std::string &caption,
                                             const std::string &folder)
{
    FileDialogRequest r;
    r.kind = FileDialogKind::Folder;
    r.caption = caption;
    r.folder = folder;
    auto result = runFileDialog(r);
    if (!result.accepted)
        return std::nullopt;
    return result.paths.front();
}

std::string filterFromPipes(const std::string &pipes)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : pipes) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // Text after the last pipe still counts, so a filter without the closing pipes keeps its last
    // pair.
    if (!part.empty())
        parts.push_back(part);
    std::string out;
    // Parts are taken in pairs, label then patterns. "Text (*.txt)|*.txt|All Files (*.*)|*.*||"
    // splits into five, the last one empty; i takes 0 and 2, and the bound drops the unpaired
    // fifth.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break; // the closing "||"
        std::string label = parts[i];
        std::string patterns = parts[i + 1];
        // Qt separates patterns by spaces: "*.c;*.h" becomes "*.c *.h".
        for (std::size_t at; (at = patterns.find(';')) != std::string::npos;)
            patterns[at] = ' ';
        // GCC 12 at -O2 and above warns of an overlapping copy inside std::string::replace that
        // cannot happen (a known false positive of its -Wrestrict); the replacement is shorter.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        // Each pass shortens the text by two characters, so the loop ends: "*.*.*" becomes "*.*"
        // and then "*".
        for (std::size_t at; (at = patterns.find("*.*")) != std::string::npos;)
            patterns.replace(at, 3, "*");
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
        // The label's own "(*.*)" would read as a pattern list to Qt; show the real one.
        const std::size_t open = label.rfind('(');
        // Cuts from the last bracket only: "C (old) (*.c)" leaves "C (old)" once the trailing
        // space is gone.
        if (open != std::string::npos)
            label.erase(open);
        while (!label.empty() && label.back() == ' ')
            label.pop_back();
        if (!out.empty())
            out += ";;";
        out += label + " (" + patterns + ")";
    }
    return out;
}

std::string withDefaultExtension(const std::string &path, const std::string &extension)
{
    if (extension.empty() || path.empty() || !GetPathExtension(path).empty())
        return path;
    std::string ext = extension;
    // Both "txt" and ".txt" turn "notes" into "notes.txt"; front() is valid because an empty
    // extension has already returned.
    if (ext.front() == '.')
        ext.erase(0, 1);
    return path + "." + ext;
}

} // namespace qm::platform
