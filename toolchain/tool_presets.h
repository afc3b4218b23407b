#pragma once

#include "toolchain/tool_definition.h"

#include "platform/atomic_file.h"
#include "platform/result.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLockFile;

namespace qm::toolchain {

// The user's tool definition presets by name, in byte order ("Zeta" before "alpha").
class CToolPresetMap
{
public:
    virtual ~CToolPresetMap() = default;

    /// False, changing nothing, when the name exists.
    bool AddPreset(const std::string &name, const ToolDefinition &definition);
    bool RemovePreset(const std::string &name);
    /// False when the old name is missing or the new one exists.
    bool RenamePreset(const std::string &oldName, const std::string &newName);
    bool LookupPreset(const std::string &name, ToolDefinition &out) const;
    void GetPresetNames(std::vector<std::string> &out) const;
    void ClearPresets() { m_presets.clear(); }

private:
    std::map<std::string, ToolDefinition> m_presets;
};

// Field limits of the dialog's controls, which the file takes too.
inline constexpr std::size_t kMaxFlagsLength = 8191;
inline constexpr std::size_t kMaxPathLength = 259;

/// The presets file of the user's files folder: "Presets.txt".
std::string presetsFilePath();

/// Reads a presets file. A missing or empty file holds no presets; so does one that cannot be
/// read at all (not a regular file, too large, unreadable), which sets `skipped`. A damaged one
/// gives "The preset save file cannot be read:\n<path>, line <n>: <reason>".
Result<CToolPresetMap> readPresetFile(const std::string &path, bool *skipped = nullptr);
/// The file's bytes, or none when a field holds a line break.
std::optional<std::string> presetFileBytes(const CToolPresetMap &presets);
/// Replaces the file atomically; the message "The presets could not be saved: <path>: <reason>"
/// on failure, the old file kept.
std::optional<std::string> writePresetFile(const std::string &path, const CToolPresetMap &presets,
                                           platform::FileWriteCall *writeCall = nullptr);

// The presets of one run of the integration dialog: locked and read at its start, written and
// unlocked at its end. A second holder of the lock (another running program) works read-only,
// and so does a run whose file is damaged or cannot be read: it never writes, so the file stays
// as it is.
class PresetSession
{
public:
    explicit PresetSession(std::string path);
    ~PresetSession();
    PresetSession(const PresetSession &) = delete;
    PresetSession &operator=(const PresetSession &) = delete;

    struct Notice
    {
        std::string caption;
        std::string text;
    };
    /// Locks and reads; a notice to show when the run is read-only for a reason.
    std::optional<Notice> open();
    /// Writes (unless read-only) before the lock is released; the failure's message.
    std::optional<std::string> close(platform::FileWriteCall *writeCall = nullptr);

    bool readOnly() const { return m_readOnly; }
    CToolPresetMap &presets() { return m_presets; }
    const CToolPresetMap &presets() const { return m_presets; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    std::unique_ptr<QLockFile> m_lock;
    CToolPresetMap m_presets;
    bool m_readOnly = true;
    bool m_open = false;
};

} // namespace qm::toolchain
