/*
 * Keeps named values in an INI file through QSettings, with numbers, text and bytes all stored as
 * text. Reads go through storedKeyOf, which falls back to an older key spelling, while writes drop
 * that spelling and store under keyOf. open() decides once whether QSettings works on the real
 * file or on a temporary one, and a non-empty m_refusal records the second case for sync(). The
 * write and remove methods call changed(), so sync() knows whether a refused file has changes that
 * will not last.
 */
#include "profile_store.h"

#include "platform/folders.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/system_error.h"
#include "platform/user_file.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <set>
#include <unistd.h>

namespace qm::platform {

// QSettings reads "/" and "\" in a key as group separators, but value names such as
// "Debug I/F" hold them; they are stored percent-escaped and read back unchanged.
static QString escapeName(const std::string &name)
{
    std::string out;
    for (char c : name) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else if (c == '\\')
            out += "%5C";
        else
            out += c;
    }
    return QString::fromStdString(out);
}

// Decodes in one pass and skips each code it has read, so "%252F" gives "%2F" and not "/". Other
// "%" sequences, and a cut one at the end, pass through as they are.
static std::string unescapeName(const QString &stored)
{
    const std::string in = stored.toStdString();
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::string code = in.substr(i, 3);
        if (code == "%25" || code == "%2F" || code == "%5C") {
            out += code == "%25" ? '%' : code == "%2F" ? '/' : '\\';
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

// A value name as a key. Its "/" ("Debug I/F") stays one: QSettings writes it as "\" and reads
// that and "%2F" back as "/". Escaped here as well, it came out escaped twice
// ("Debug%20I%252FF"); that spelling is still read, and goes at the value's next write.
static QString keyOf(const std::string &section, const std::string &entry)
{
    std::string name;
    for (char c : entry)
        name += c == '\\' ? std::string("%5C") : std::string(1, c);
    // The section is escaped in full, so the first "/" of the key always ends the section: "A/B"
    // with "Debug I/F" gives "A%2FB/Debug I/F".
    return escapeName(section) + '/' + QString::fromStdString(name);
}

static QString twiceEscapedKeyOf(const std::string &section, const std::string &entry)
{
    return escapeName(section) + '/' + escapeName(entry);
}

// The key the value is stored under: the one written now, else the older spelling.
static QString storedKeyOf(const QSettings &settings, const std::string &section,
                           const std::string &entry)
{
    const QString key = keyOf(section, entry);
    const QString older = twiceEscapedKeyOf(section, entry);
    // For names without "/" or "%" both spellings are the same key. Where they differ, the current
    // one wins if both exist, and it is also returned when neither does, so a lookup then finds
    // nothing.
    return older != key && !settings.contains(key) && settings.contains(older) ? older : key;
}

std::filesystem::path ProfileStore::fileFor(const std::filesystem::path &folder,
                                            const std::string &rootKey)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : rootKey + "\\") {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // A root key of just "Software" keeps its part and gives Software.ini; an empty one gives
    // settings.ini.
    if (parts.size() > 1 && parts.front() == "Software")
        parts.erase(parts.begin());
    if (parts.empty())
        parts.push_back("settings");
    std::filesystem::path file = folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        file /= parts[i];
    // Appended as text, so a dot in the name survives: "Tool.2" gives "Tool.2.ini".
    return file / (parts.back() + ".ini");
}

ProfileStore::ProfileStore(const std::string &rootKey)
    : ProfileStore(userConfigFolder(), rootKey)
{}

ProfileStore::ProfileStore(const char *rootKey)
    : ProfileStore(std::string(rootKey ? rootKey : kRootKey))
{}

ProfileStore::ProfileStore(const std::filesystem::path &folder, const std::string &rootKey)
    : m_file(fileFor(folder, rootKey))
{
    open();
}

ProfileStore::~ProfileStore()
{
    sync();
}

// Far above any settings file the program writes: recent lists, colours, a dock layout.
constexpr std::uint64_t kMaxSettingsBytes = std::uint64_t(16) << 20;

void ProfileStore::open()
{
    QString file = QString::fromStdString(m_file.string());
    const std::optional<FileRefusal> refused = checkUserFile(m_file.string(), kMaxSettingsBytes);
    // A missing file is no refusal: QSettings starts empty and creates it on the first write.
    if (refused && !refused->missing()) {
        m_refusal = refused->reason;
        log::warning("settings", refused->message() + "; the defaults are used");
        // The folder must outlive m_settings, which may still write there when destroyed;
        // m_scratch is declared before it and so is destroyed after it.
        m_scratch = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<QSettings>(m_scratch->filePath("settings.ini"),
                                                 QSettings::IniFormat);
        return;
    }
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (m_settings->status() == QSettings::FormatError) {
        // Keep the damaged file: the next write replaces it with what could be read.
        const QString kept = file + ".damaged";
        // QFile::copy does not overwrite, so an earlier copy has to go first.
        QFile::remove(kept);
        QFile::copy(file, kept);
        log::warning("settings", m_file.string() + ": cannot be read as settings, kept as "
                                     + kept.toStdString() + "; the readable values are used");
    }
}

static QString readText(const QSettings &settings, const QString &key, bool *found)
{
    const QVariant v = settings.value(key);
    *found = v.isValid();
    // An unquoted value with commas comes back as a list; it was one text when written by hand.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(',');
    return v.toString();
}

int ProfileStore::GetProfileInt(const std::string &section, const std::string &entry,
                                int def) const
{
    bool found = false;
    const QString key = storedKeyOf(*m_settings, section, entry);
    const QString text = readText(*m_settings, key, &found).trimmed();
    if (!found)
        return def;
    bool ok = false;
    const long long v = text.toLongLong(&ok, 10);
    // Accepts -2147483648 to 4294967295, the signed and unsigned 32-bit ranges together. Stored
    // 4294967295 comes back as -1; 4294967296, "0x10" and empty text give the default.
    if (!ok || v < INT32_MIN || v > UINT32_MAX) {
        log::warning("settings", section + "/" + entry + ": \"" + text.toStdString()
                                     + "\" is not a number; default used");
        return def;
    }
    return static_cast<int>(static_cast<std::int64_t>(v)); // stored DWORDs wrap as they did
}

std::string ProfileStore::GetProfileString(const std::string &section, const std::string &entry,
                                           const std::string &def) const
{
    bool found = false;
    const QString text = readText(*m_settings, storedKeyOf(*m_settings, section, entry), &found);
    // A stored empty text is returned as empty; def stands in only for a missing key.
    return found ? text.toUtf8().toStdString() : def;
}

std::optional<std::vector<std::uint8_t>> ProfileStore::GetProfileBinary(
    const std::string &section, const std::string &entry) const
{
    bool found = false;
    const QString text = readText(*m_settings, storedKeyOf(*m_settings, section, entry), &found);
    if (!found)
        return std::nullopt;
    const QByteArray hex = text.toLatin1();
    // fromHex skips characters that are not hex digits, so a bad text must be refused first:
    // "0AFF" gives the bytes 0A and FF, "0AF" gives nothing. An empty text passes and gives an
    // empty vector, which differs from a missing value.
    if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        })) {
        log::warning("settings", section + "/" + entry + ": not a binary value; ignored");
        return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromHex(hex);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool ProfileStore::WriteProfileInt(const std::string &section, const std::string &entry,
                                   int value)
{
    changed();
    // Removed before the write, not after: for a name without "/" or "%" this is the very key
    // written next, and removing it later would delete the new value.
    m_settings->remove(twiceEscapedKeyOf(section, entry));
    m_settings->setValue(keyOf(section, entry), QString::number(value));
    return true;
}

bool ProfileStore::WriteProfileString(const std::string &section, const std::string &entry,
                                      const std::string &value)
{
    changed();
    m_settings->remove(twiceEscapedKeyOf(section, entry));
    m_settings->setValue(keyOf(section, entry), QString::fromStdString(value));
    return true;
}

bool ProfileStore::WriteProfileBinary(const std::string &section, const std::string &entry,
                                      const std::vector<std::uint8_t> &bytes)
{
    const QByteArray raw(reinterpret_cast<const char *>(bytes.data()),
                         static_cast<qsizetype>(bytes.size()));
    changed();
    m_settings->remove(twiceEscapedKeyOf(section, entry));
    m_settings->setValue(keyOf(section, entry), QString::fromLatin1(raw.toHex().toUpper()));
    return true;
}

bool ProfileStore::hasEntry(const std::string &section, const std::string &entry) const
{
    return m_settings->contains(storedKeyOf(*m_settings, section, entry));
}

void ProfileStore::removeEntry(const std::string &section, const std::string &entry)
{
    changed();
    // Both spellings go; if the older one stayed, storedKeyOf would find it and the value would
    // seem to return.
    m_settings->remove(twiceEscapedKeyOf(section, entry));
    m_settings->remove(keyOf(section, entry));
}

void ProfileStore::removeSection(const std::string &section)
{
    changed();
    m_settings->remove(escapeName(section));
}

std::vector<std::string> ProfileStore::sections() const
{
    std::vector<std::string> out;
    for (const QString &g : m_settings->childGroups())
        out.push_back(unescapeName(g));
    return out;
}

std::vector<std::string> ProfileStore::entries(const std::string &section) const
{
    std::vector<std::string> out;
    // The open group is state of the shared QSettings object: until endGroup() every key is taken
    // relative to it, so nothing between may use keys from keyOf.
    m_settings->beginGroup(escapeName(section));
    // A name with a "/" is a key below the section's own keys.
    for (const QString &k : m_settings->allKeys()) {
        const std::string name = unescapeName(k);
        // A value present in both spellings, "Debug I/F" and "Debug I%2FF", decodes to one name
        // and is listed once.
        if (std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
    }
    m_settings->endGroup();
    return out;
}

// QSettings tells only that the write failed; the file and its folder tell why.
std::string ProfileStore::writeFailureReason() const
{
    std::error_code ec;
    const std::string file = m_file.string();
    // Each access() result is turned into text at once, before another call can change errno. A
    // file that does not exist yet is judged by its folder alone.
    if (std::filesystem::exists(m_file, ec) && ::access(file.c_str(), W_OK) != 0)
        return systemErrorText(errno);
    const std::string folder = m_file.parent_path().string();
    if (::access(folder.c_str(), W_OK) != 0)
        return systemErrorText(errno);
    return "the file cannot be written";
}

bool ProfileStore::sync()
{
    std::string reason;
    if (!m_refusal.empty()) {
        // Without changes nothing is lost, so this counts as success. m_changed is never reset, so
        // after one change every later sync() of a refused file fails and is logged.
        if (!m_changed)
            return true;
        reason = m_refusal;
    } else {
        m_settings->sync();
        // A FormatError left by reading a damaged file does not count as a failed write.
        if (m_settings->status() != QSettings::AccessError)
            return true;
        reason = writeFailureReason();
    }
    const std::string text = "The settings could not be saved: " + m_file.string() + ": " + reason;
    log::error("settings", text);
    // Said once a file: a store synced on every change would say it on every change.
    static std::set<std::string> said;
    if (said.insert(m_file.string()).second)
        ShowMessage(text, Icon::Warning);
    return false;
}

} // namespace qm::platform
