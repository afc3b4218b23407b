#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;
class QTemporaryDir;

namespace qm::platform {

// The program's registry: sections of named values under one root key, kept as an INI file in
// the user's config folder. Reads never fail: a missing or unreadable value gives the default.
// A file that cannot be read at all (not a regular file, too large, a link loop) is never
// opened for the INI reader, which would wait on a FIFO or write through a link onto a device:
// the store then starts empty and keeps its changes in memory only. Not thread-safe; the
// user-interface thread owns it.
class ProfileStore
{
public:
    static constexpr const char *kRootKey = "Software\\Quillmark\\IDE";

    /// The store of `rootKey` in the user's config folder ($XDG_CONFIG_HOME or ~/.config).
    explicit ProfileStore(const std::string &rootKey = kRootKey);
    /// A plain text literal names the root key; without this it would fit the folder too.
    explicit ProfileStore(const char *rootKey);
    /// The store of `rootKey` under `folder` (tests give a temporary folder).
    explicit ProfileStore(const std::filesystem::path &folder,
                          const std::string &rootKey = kRootKey);
    ~ProfileStore();
    ProfileStore(const ProfileStore &) = delete;
    ProfileStore &operator=(const ProfileStore &) = delete;

    int GetProfileInt(const std::string &section, const std::string &entry, int def) const;
    std::string GetProfileString(const std::string &section, const std::string &entry,
                                 const std::string &def = {}) const;
    /// The bytes of a binary value; empty when the value is missing or not binary.
    std::optional<std::vector<std::uint8_t>> GetProfileBinary(const std::string &section,
                                                              const std::string &entry) const;

    bool WriteProfileInt(const std::string &section, const std::string &entry, int value);
    bool WriteProfileString(const std::string &section, const std::string &entry,
                            const std::string &value);
    bool WriteProfileBinary(const std::string &section, const std::string &entry,
                            const std::vector<std::uint8_t> &bytes);

    bool hasEntry(const std::string &section, const std::string &entry) const;
    void removeEntry(const std::string &section, const std::string &entry);
    void removeSection(const std::string &section);
    std::vector<std::string> sections() const;
    std::vector<std::string> entries(const std::string &section) const;

    /// Writes pending changes to disk. False when the file cannot be written; the first failure
    /// for a file is said once in a warning box, "The settings could not be saved: <file>:
    /// <reason>".
    bool sync();
    const std::filesystem::path &filePath() const { return m_file; }

    /// The INI file that holds `rootKey` under `folder`: "Software\Maker\Program" gives
    /// folder/Maker/Program.ini.
    static std::filesystem::path fileFor(const std::filesystem::path &folder,
                                         const std::string &rootKey);

private:
    void open();
    void changed() { m_changed = true; }
    std::string writeFailureReason() const;

    std::filesystem::path m_file;
    std::unique_ptr<QTemporaryDir> m_scratch; ///< holds the values of a file not read
    std::string m_refusal;                    ///< why the file was not read
    std::unique_ptr<QSettings> m_settings;
    bool m_changed = false;
};

} // namespace qm::platform
