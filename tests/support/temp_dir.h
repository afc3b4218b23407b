#pragma once

#include <filesystem>
#include <string>

namespace qm::test {

// A fresh folder under the system temp folder, removed with everything in it when destroyed.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path file(const std::string &name) const { return m_path / name; }
    // Writes bytes as they are (no newline translation) and returns the full path.
    std::filesystem::path write(const std::string &name, const std::string &bytes) const;

private:
    std::filesystem::path m_path;
};

std::string readFile(const std::filesystem::path &path);

} // namespace qm::test
