#include "find_in_files.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::app {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trimmedRight(std::string s)
{
    while (!s.empty() && isBlank(s.back()))
        s.pop_back();
    return s;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void lowerInPlace(std::string &s)
{
    for (char &c : s)
        c = lowerAscii(c);
}

// The letters of the "C" locale: bytes above 127 are no letters, whatever the program's locale.
bool isLetter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool globMatch(const char *name, const char *mask)
{
    // Iterative glob with one back-track point: linear in practice, no recursion.
    const char *starMask = nullptr;
    const char *starName = nullptr;
    while (*name) {
        if (*mask == '*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask == '?' || lowerAscii(*mask) == lowerAscii(*name)) {
            ++mask;
            ++name;
        } else if (starMask) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*mask == '*')
        ++mask;
    return *mask == '\0';
}

// Collects pane text and hands it on in batches: one call per line would flood the interface
// thread, one call per search would show nothing until the end.
class Batcher
{
public:
    explicit Batcher(FindResultSink &sink)
        : m_sink(sink)
    { }
    void add(const std::string &text)
    {
        m_buffer += text;
        const auto now = std::chrono::steady_clock::now();
        if (m_buffer.size() >= kMaxBytes || now - m_last >= kMaxDelay)
            flush(now);
    }
    void flush(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now())
    {
        m_last = now;
        if (m_buffer.empty())
            return;
        m_sink.append(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr std::size_t kMaxBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds kMaxDelay{100};
    FindResultSink &m_sink;
    std::string m_buffer;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

class Search
{
public:
    Search(const FindInFilesSettings &settings, const std::atomic<bool> &running,
           Batcher &out)
        : m_settings(settings)
        , m_running(running)
        , m_out(out)
        , m_masks(splitFileMasks(settings.fileTypes))
        , m_needle(settings.findText)
    {
        if (!m_settings.matchCase)
            lowerInPlace(m_needle);
    }

    const std::string &needle() const { return m_needle; }
    long long occurrences() const { return m_occurrences; }

    void searchFolder(const std::string &folder)
    {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            walk(fd, folder);
    }

private:
    struct Entry
    {
        std::string name;
        unsigned char type;
    };

    /// Takes over `folderFd`. Files and folders are opened relative to it, so no path is looked
    /// up again from the root for every file.
    void walk(int folderFd, const std::string &folder)
    {
        DIR *dir = ::fdopendir(folderFd);
        if (!dir) {
            ::close(folderFd);
            return;
        }
        std::vector<Entry> entries;
        while (const dirent *e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name != "." && name != "..")
                entries.push_back({std::string(name), e->d_type});
        }
        const int fd = ::dirfd(dir);
        for (const std::string &mask : m_masks) {
            for (const Entry &entry : entries) {
                if (!m_running)
                    break;
                if (matchesFileMask(entry.name, mask))
                    searchFile(fd, entry.name, folder + "/" + entry.name);
            }
        }
        for (const Entry &entry : entries) {
            if (!m_running || !m_settings.subfolders)
                break;
            if (!isFolder(fd, entry))
                continue;
            // A link to a folder is not walked: it could lead back up the tree.
            const int child
                = ::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                walk(child, folder + "/" + entry.name);
        }
        ::closedir(dir);
    }

    static bool isFolder(int folderFd, const Entry &entry)
    {
        if (entry.type != DT_UNKNOWN)
            return entry.type == DT_DIR;
        struct stat st
        { };
        return ::fstatat(folderFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(st.st_mode);
    }

    void searchFile(int folderFd, const std::string &name, const std::string &path)
    {
        if (!m_running)
            return;
        // Non-blocking open and a check of what was opened: a FIFO or a device would block the
        // read, a folder has nothing to read.
        const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st
        { };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            scan(fd, path, st.st_size);
        ::close(fd);
    }

    void scan(int fd, const std::string &path, off_t size)
    {
        char buffer[64 * 1024];
        std::string line;
        long long number = 0;
        bool afterCarriageReturn = false;
        off_t total = 0;
        // A short read that reaches the file's size is its end: no further read to learn it.
        // Files that report no size (as some system files do) are read until the end.
        for (bool more = true; more;) {
            if (!m_running)
                return;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            more = n == static_cast<ssize_t>(sizeof buffer) || size == 0 || total + n < size;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            total += n;
            const char *at = buffer;
            const char *const end = buffer + n;
            while (at < end) {
                if (afterCarriageReturn) {
                    // The byte after a carriage return is taken as it is, unless it ends the
                    // line.
                    afterCarriageReturn = false;
                    if (*at == '\n')
                        endLine(path, line, number);
                    else
                        line += *at;
                    ++at;
                    continue;
                }
                if (line.empty())
                    at = completeLines(path, at, end, number);
                // Whole runs up to the next line end go in at once.
                const char *stop = at;
                while (stop < end && *stop != '\n' && *stop != '\r')
                    ++stop;
                line.append(at, stop);
                if (stop == end)
                    break;
                if (*stop == '\n')
                    endLine(path, line, number);
                else
                    afterCarriageReturn = true;
                at = stop + 1;
            }
        }
        // The end of the file ends the last line, with or without a line feed.
        endLine(path, line, number);
    }

    /// The lines that lie whole in [at, end) and hold no carriage return, without copying
    /// them: only where the text occurs is a line looked at. Returns where the rest begins.
    const char *completeLines(const std::string &path, const char *at, const char *end,
                              long long &number)
    {
        // An empty text matches every line, one with a line end none: the line rules decide.
        if (m_needle.empty() || m_needle.find_first_of("\r\n") != std::string::npos)
            return at;
        const auto *lastEnd = static_cast<const char *>(::memrchr(at, '\n', end - at));
        if (!lastEnd || ::memchr(at, '\r', lastEnd - at))
            return at;
        std::string_view region(at, lastEnd - at + 1);
        if (!m_settings.matchCase) {
            m_foldedRegion.assign(region);
            lowerInPlace(m_foldedRegion);
        }
        const std::string_view searched = m_settings.matchCase ? region : m_foldedRegion;
        std::size_t lineStart = 0;
        for (;;) {
            const std::size_t hit = searched.find(m_needle, lineStart);
            if (hit == std::string_view::npos)
                break;
            number += std::count(region.begin() + lineStart, region.begin() + hit, '\n');
            const std::size_t previousEnd = region.rfind('\n', hit);
            const bool inLine = previousEnd != std::string_view::npos && previousEnd >= lineStart;
            const std::size_t from = inLine ? previousEnd + 1 : lineStart;
            // A hit that spans a line end is no hit: the line it starts in is tested alone.
            const std::size_t to = region.find('\n', hit);
            const std::string_view text = region.substr(from, to - from);
            if (matches(text)) {
                m_out.add(path + "(" + std::to_string(number) + "):" + std::string(text) + "\n");
                ++m_occurrences;
            }
            ++number;
            lineStart = to + 1;
        }
        number += std::count(region.begin() + lineStart, region.end(), '\n');
        return lastEnd + 1;
    }

    void endLine(const std::string &path, std::string &line, long long &number)
    {
        if (matches(line)) {
            m_out.add(path + "(" + std::to_string(number) + "):" + line + "\n");
            ++m_occurrences;
        }
        line.clear();
        ++number;
    }

    bool matches(std::string_view asRead)
    {
        std::string_view text = asRead;
        if (!m_settings.matchCase) {
            m_folded.assign(asRead);
            lowerInPlace(m_folded);
            text = m_folded;
        }
        const std::size_t length = m_needle.size();
        std::size_t position = 0;
        while (position < text.size()) {
            const std::size_t at = text.find(m_needle, position);
            if (at == std::string_view::npos)
                return false;
            if (!m_settings.wholeWord)
                return true;
            const bool letterBefore = at > 0 && isLetter(text[at - 1]);
            const bool letterAfter = at + length < text.size() && isLetter(text[at + length]);
            if (!letterBefore && !letterAfter)
                return true;
            // An empty text would be found at the same place for ever.
            position = at + std::max<std::size_t>(length, 1);
        }
        return false;
    }

    const FindInFilesSettings &m_settings;
    const std::atomic<bool> &m_running;
    Batcher &m_out;
    std::vector<std::string> m_masks;
    std::string m_needle;
    std::string m_folded; ///< kept between lines: no allocation per line
    std::string m_foldedRegion;
    long long m_occurrences = 0;
};

} // namespace

std::vector<std::string> splitFileMasks(const std::string &fileTypes)
{
    std::vector<std::string> masks;
    std::size_t at = 0;
    for (;;) {
        while (at < fileTypes.size() && isBlank(fileTypes[at]))
            ++at;
        const std::size_t semicolon = fileTypes.find(';', at);
        if (semicolon == std::string::npos)
            break;
        masks.push_back(trimmedRight(fileTypes.substr(at, semicolon - at)));
        at = semicolon + 1;
    }
    std::string rest = trimmedRight(fileTypes.substr(std::min(at, fileTypes.size())));
    if (!rest.empty())
        masks.push_back(std::move(rest));
    return masks;
}

bool matchesFileMask(const std::string &name, const std::string &mask)
{
    if (mask.empty() || name.empty())
        return false;
    if (mask == "*.*" || globMatch(name.c_str(), mask.c_str()))
        return true;
    // "name.*" also finds "name", as the Windows listing does.
    return mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0
        && name.find('.') == std::string::npos && globMatch((name + ".").c_str(), mask.c_str());
}

long long searchFiles(const FindInFilesSettings &settings, const std::atomic<bool> &running,
                      FindResultSink &sink)
{
    Batcher out(sink);
    Search search(settings, running, out);
    sink.clear();
    out.add("Searching for '" + search.needle() + "'...\n");
    out.flush();
    search.searchFolder(settings.folder);
    if (running)
        out.add(std::to_string(search.occurrences()) + " occurrence(s) have been found.");
    else
        out.add("Cancelled");
    out.flush();
    return search.occurrences();
}

FindInFiles::~FindInFiles()
{
    stopAndWait();
}

void FindInFiles::stopAndWait()
{
    m_running = false;
    if (m_worker.joinable())
        m_worker.join();
}

bool FindInFiles::start(const FindInFilesSettings &settings, FindResultSink &sink,
                        std::function<void()> finished)
{
    // A stopped worker may still be writing: it ends before the new search clears the pane.
    stopAndWait();
    m_running = true;
    try {
        m_worker = std::thread([this, settings, &sink, finished = std::move(finished)] {
            searchFiles(settings, m_running, sink);
            m_running = false;
            if (finished)
                finished();
        });
    } catch (const std::system_error &) {
        m_running = false;
        return false;
    }
    return true;
}

} // namespace qm::app
