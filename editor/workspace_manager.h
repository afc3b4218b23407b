#pragma once

#include <string>

namespace qm::editor {

// The workspace manager: opens and saves projects as workspace files. Until workspace files are
// written by this program, every save answers that it could not save, so nothing is ever
// reported as saved when it was not.
class CCustomWrkspcEx
{
public:
    explicit CCustomWrkspcEx(std::string registryRoot)
        : m_registryRoot(std::move(registryRoot))
    { }

    const std::string &registryRoot() const { return m_registryRoot; }

    bool save() { return false; }
    bool saveToPath(const std::string &) { return false; }
    // Save Project As: false when cancelled or failed.
    bool saveAs() { return false; }
    bool open(const std::string &) { return false; }
    bool canSave() const { return false; }

private:
    std::string m_registryRoot;
};

} // namespace qm::editor
