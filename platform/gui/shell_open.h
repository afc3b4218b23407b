#pragma once

#include <QUrl>

#include <string>

namespace qm::platform {

// Opens a help file, a text file or a web page in the desktop's viewer for it.
// Only http, https, mailto and local files are opened, and never a local program or script:
// the names come from settings and project files, and opening must not run anything.

enum class ShellOpenResult { Opened, Refused, Failed };

/// `target` is a URL ("https://...") or a file path (Windows or native).
ShellOpenResult shellOpen(const std::string &target);

/// Whether shellOpen would hand the target on; the reason when it would not.
bool mayShellOpen(const std::string &target, std::string *reason = nullptr);

/// Opens a folder in the desktop's file manager. A folder is always a local path: a relative
/// name that reads like an address ("http:x.example") is a folder below the current one.
ShellOpenResult openFolder(const std::string &folder);

/// The file:// address of the folder's absolute path that openFolder hands on.
QUrl folderUrl(const std::string &folder);

} // namespace qm::platform
