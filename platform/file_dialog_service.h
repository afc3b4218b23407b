#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

// File-open, file-save and folder choices go through one installed responder: the Qt dialogs in
// the program (platform/gui/file_dialogs.h), a script in the tests.

enum class FileDialogKind { Open, OpenMany, Save, Folder };

struct FileDialogRequest
{
    FileDialogKind kind = FileDialogKind::Open;
    std::string caption;
    std::string folder;           ///< where the dialog starts
    std::string fileName;         ///< the proposed name (Save) or the preselected file
    std::string filter;           ///< Qt form: "C Files (*.c);;All Files (*)"
    std::string defaultExtension; ///< without the dot; Save adds it to a name without one
    bool confirmOverwrite = true;
};

struct FileDialogResult
{
    bool accepted = false;
    std::vector<std::string> paths; ///< native, absolute as the dialog gives them
    std::string selectedFilter;
};

class FileDialogResponder
{
public:
    virtual ~FileDialogResponder() = default;
    virtual FileDialogResult respond(const FileDialogRequest &request) = 0;
};

/// Installs the responder (not owned; nullptr removes it) and returns the previous one.
FileDialogResponder *installFileDialogResponder(FileDialogResponder *responder);
/// Asks the responder; with none installed nothing is shown and the answer is "cancelled".
FileDialogResult runFileDialog(const FileDialogRequest &request);

std::optional<std::string> getOpenFileName(const std::string &caption, const std::string &folder,
                                           const std::string &filter);
std::vector<std::string> getOpenFileNames(const std::string &caption, const std::string &folder,
                                          const std::string &filter);
std::optional<std::string> getSaveFileName(const std::string &caption,
                                           const std::string &fileName,
                                           const std::string &filter,
                                           const std::string &defaultExtension = {});
std::optional<std::string> getExistingFolder(const std::string &caption,
                                             const std::string &folder);

/// A filter in the classic "Text (*.txt)|*.txt|All Files (*.*)|*.*||" form turned into Qt's
/// "Text (*.txt);;All Files (*)"; the patterns of each pair come from its second half.
std::string filterFromPipes(const std::string &pipes);

/// Save adds the default extension to a chosen name without one.
std::string withDefaultExtension(const std::string &path, const std::string &extension);

} // namespace qm::platform
