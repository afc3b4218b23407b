/*
 * Keeps named tool presets in a sorted map and carries them between that map and a text file of
 * single-line fields. The reading and the writing side go through the same sequence of fields, so
 * a change to one needs the same change in the other. A PresetSession spans one round trip: open
 * takes the lock and then reads, callers edit the map, and close writes it back before releasing
 * the lock. Its read-only state decides whether close writes at all.
 */
#include "tool_presets.h"

#include "toolchain/record_lines_p.h"

#include "platform/folders.h"

#include <QLockFile>

#include <filesystem>
#include <unistd.h>

namespace qm::toolchain {

bool CToolPresetMap::AddPreset(const std::string &name, const ToolDefinition &definition)
{
    // An existing entry stays as it is; emplace reports the clash in second instead of
    // overwriting.
    return m_presets.emplace(name, definition).second;
}

bool CToolPresetMap::RemovePreset(const std::string &name)
{
    return m_presets.erase(name) > 0;
}

bool CToolPresetMap::RenamePreset(const std::string &oldName, const std::string &newName)
{
    const auto found = m_presets.find(oldName);
    // Renaming a preset to its present name also ends here, because that name already exists.
    if (found == m_presets.end() || m_presets.count(newName))
        return false;
    // The copy has to be made before the erase, which destroys the entry that found refers to.
    ToolDefinition definition = found->second;
    m_presets.erase(found);
    m_presets.emplace(newName, std::move(definition));
    return true;
}

// When the name is missing, out keeps whatever it held, so the result must be checked before out
// is used.
bool CToolPresetMap::LookupPreset(const std::string &name, ToolDefinition &out) const
{
    const auto found = m_presets.find(name);
    if (found == m_presets.end())
        return false;
    out = found->second;
    return true;
}

void CToolPresetMap::GetPresetNames(std::vector<std::string> &out) const
{
    out.clear();
    for (const auto &[name, definition] : m_presets)
        out.push_back(name);
}

std::string presetsFilePath()
{
    return (platform::userFilesFolder() / "Presets.txt").string();
}

namespace {

constexpr unsigned kPresetsVersion = 0x0100;
// Far above what the dialog's presets can fill, each field held to its length.
constexpr std::uint64_t kMaxPresetsBytes = std::uint64_t(64) << 20;

// Reads the ten fields of a record in the order in which presetFileBytes writes them. The preset's
// name comes before them and is read by the caller.
std::optional<ToolDefinition> readDefinition(RecordLines &lines)
{
    ToolDefinition d;
    const auto vendor = lines.decimal();
    auto as = lines.text(kMaxPathLength);
    auto asFlags = lines.text(kMaxFlagsLength);
    auto cc = lines.text(kMaxPathLength);
    auto ccFlags = lines.text(kMaxFlagsLength);
    auto ld = lines.text(kMaxPathLength);
    auto ldFlags = lines.text(kMaxFlagsLength);
    const auto pro = lines.decimal();
    auto extension = lines.text(kMaxPathLength);
    const auto banked = lines.hex();
    // One check covers all ten reads. The optionals are dereferenced only below it, so a read that
    // fails must have recorded its damage by now.
    if (!lines.damage().empty())
        return std::nullopt;
    d.vendor = static_cast<int>(*vendor);
    d.assembler = std::move(*as);
    d.assemblerFlags = std::move(*asFlags);
    d.compiler = std::move(*cc);
    d.compilerFlags = std::move(*ccFlags);
    d.linker = std::move(*ld);
    d.linkerFlags = std::move(*ldFlags);
    d.proMode = static_cast<int>(*pro);
    d.objectExtension = std::move(*extension);
    d.bankedPart = static_cast<std::uint16_t>(*banked & 0xFFFF);
    return d;
}

} // namespace

Result<CToolPresetMap> readPresetFile(const std::string &path, bool *skipped)
{
    auto damaged = [&path](const std::string &where) {
        return makeError("The preset save file cannot be read:\n" + path + ", " + where);
    };
    const std::string bytes = readLineFile(path, kMaxPresetsBytes, skipped);
    CToolPresetMap presets;
    // Returning before the version line is asked for keeps a missing or empty file from being
    // reported as damaged.
    if (bytes.empty())
        return presets;
    RecordLines lines(bytes);
    lines.version(kPresetsVersion);
    // A count that cannot be read is taken as 0 by the loop, so no record is tried and the damage
    // is reported after it.
    const auto count = lines.decimal();
    if (count && *count < 0)
        lines.fail("a negative count of presets");
    // Every record is read before the next, so a count above the records ends at the file's
    // end instead of making empty presets.
    for (long long i = 0; lines.damage().empty() && i < count.value_or(0); ++i) {
        const auto name = lines.text(kMaxPathLength);
        const auto definition = readDefinition(lines);
        // When a name occurs twice, the first record stays, as AddPreset refuses the second.
        if (name && definition)
            presets.AddPreset(*name, *definition);
    }
    if (!lines.damage().empty())
        return damaged(lines.damage());
    return presets;
}

std::optional<std::string> presetFileBytes(const CToolPresetMap &presets)
{
    RecordWriter out;
    out.hex4(kPresetsVersion);
    std::vector<std::string> names;
    presets.GetPresetNames(names);
    // The count goes ahead of the records because the reader relies on it to know how many follow.
    // The names arrive sorted, so equal maps give equal bytes.
    out.decimal(static_cast<long long>(names.size()));
    for (const std::string &name : names) {
        ToolDefinition d;
        presets.LookupPreset(name, d);
        out.text(name);
        out.decimal(d.vendor);
        out.text(d.assembler);
        out.text(d.assemblerFlags);
        out.text(d.compiler);
        out.text(d.compilerFlags);
        out.text(d.linker);
        out.text(d.linkerFlags);
        out.decimal(d.proMode);
        out.text(d.objectExtension);
        out.hex4(d.bankedPart);
    }
    // The writer is asked once, after the last field, so a single unsuitable field withholds the
    // whole text rather than one preset.
    if (!out.ok())
        return std::nullopt;
    return out.bytes();
}

std::optional<std::string> writePresetFile(const std::string &path, const CToolPresetMap &presets,
                                           platform::FileWriteCall *writeCall)
{
    // The bytes are complete before the file is touched; a field that cannot be written therefore
    // leaves the old file alone.
    const std::optional<std::string> bytes = presetFileBytes(presets);
    std::optional<std::string> reason;
    if (!bytes)
        reason = "a field holds a line break";
    else
        reason = platform::writeFileAtomically(path, *bytes, writeCall);
    if (!reason)
        return std::nullopt;
    return "The presets could not be saved: " + path + ": " + *reason;
}

PresetSession::PresetSession(std::string path)
    : m_path(std::move(path))
{}

// Covers a session that was not closed explicitly. The failure message is dropped here, so code
// that has to report a failed save must call close itself.
PresetSession::~PresetSession()
{
    close();
}

std::optional<PresetSession::Notice> PresetSession::open()
{
    m_open = true;
    // Read-only until the checks have passed: each early return below leaves this set, and close
    // then writes nothing.
    m_readOnly = true;
    // A folder that could not be made is not reported at this point; it shows below, where the
    // folder fails the test for writing.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ignored);
    m_lock = std::make_unique<QLockFile>(QString::fromStdString(m_path + ".lock"));
    // A lock is never broken for its age: a dialog may stay open for as long as the user
    // likes. One whose owner process is gone is still taken over.
    m_lock->setStaleLockTime(0);
    // A wait of 0 ms returns at once, whether or not the lock was free. Locking before reading
    // keeps another session from saving between this session's read and its own write.
    const bool locked = m_lock->tryLock(0);
    const std::string folder = std::filesystem::path(m_path).parent_path().string();
    std::error_code ec;
    // The folder is tested too, since replacing a file atomically puts a new one into its folder.
    // A presets file that does not exist yet needs only the folder.
    const bool writable = ::access(folder.c_str(), W_OK) == 0
                          && (!std::filesystem::exists(m_path, ec)
                              || ::access(m_path.c_str(), W_OK) == 0);
    bool skipped = false;
    Result<CToolPresetMap> read = readPresetFile(m_path, &skipped);
    if (read)
        m_presets = std::move(read.value());
    // Damage goes before the lock: a file that is both damaged and locked gives this notice, and
    // the map in memory stays as it was.
    if (!read)
        return Notice{"Preset File Damaged", read.error()};
    // A file that cannot be read is passed over without a word, and never written over.
    if (skipped)
        return std::nullopt;
    if (!locked || !writable) {
        return Notice{"Preset File Locked",
                      "The preset save file is locked:\n" + m_path
                          + "\n\nIf another instance of the IDE is running, then please close "
                            "the \"Tool Chain Integration\" dialog.\n"
                            "Otherwise, make sure that the preset save file is not read only.\n"
                            "\nPresets cannot be modified while the file is locked."};
    }
    m_readOnly = false;
    return std::nullopt;
}

std::optional<std::string> PresetSession::close(platform::FileWriteCall *writeCall)
{
    // A second call ends here, so the destructor does not write again after an explicit close.
    if (!m_open)
        return std::nullopt;
    m_open = false;
    std::optional<std::string> failure;
    if (!m_readOnly)
        failure = writePresetFile(m_path, m_presets, writeCall);
    m_readOnly = true;
    // The lock object exists after open even if the lock was not obtained; QLockFile ignores an
    // unlock of a lock it does not hold.
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    return failure;
}

} // namespace qm::toolchain
