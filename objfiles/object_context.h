#pragma once

#include <functional>
#include <string>

namespace qm::objfiles {

/// What the object-file readers need from the program around them. Every member may be left
/// empty; the readers then stay silent, log nothing and resolve no source files.
struct ObjectContext
{
    /// Shows a message box text with its caption (error icon). Called on the caller's thread.
    std::function<void(const std::string &text, const std::string &caption)> message;
    /// Tool-chain vendor code of the open project (6 IAR changes how scopes and banks are read).
    int vendorCode = -1;
    /// The two log toggles; either one writes a ".log" beside the object file.
    bool recordLog = false;
    bool typeLog = false;
    /// Full path of a module's source file from the project's file lists, or "" when unknown.
    std::function<std::string(const std::string &moduleFile)> findSourceFile;
};

} // namespace qm::objfiles
