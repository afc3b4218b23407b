#include "find_in_files.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::app {

namespace fs = std::filesystem;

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
        std::error_code ec;
        for (const std::string &mask : m_masks) {
            if (!m_running)
                return;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                if (!m_running)
                    return;
                const std::string name = it->path().filename().string();
                if (matchesFileMask(name, mask))
                    searchFile(folder + "/" + name);
            }
            ec.clear();
        }
        if (!m_running || !m_settings.subfolders)
            return;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!m_running)
                return;
            // A link to a folder is not walked: it could lead back up the tree.
            std::error_code sec;
            if (it->symlink_status(sec).type() == fs::file_type::directory)
                searchFolder(folder + "/" + it->path().filename().string());
        }
    }

private:
    void searchFile(const std::string &path)
    {
        if (!m_running)
            return;
        // Non-blocking open and a check of what was opened: a FIFO or a device would block the
        // read, a folder has nothing to read.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st
        { };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return;
        }
        scan(fd, path);
        ::close(fd);
    }

    void scan(int fd, const std::string &path)
    {
        char buffer[64 * 1024];
        std::string line;
        long long number = 0;
        bool afterCarriageReturn = false;
        for (;;) {
            if (!m_running)
                return;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buffer[i];
                if (afterCarriageReturn) {
                    // The byte after a carriage return is taken as it is, unless it ends the
                    // line.
                    afterCarriageReturn = false;
                    if (c == '\n')
                        endLine(path, line, number);
                    else
                        line += c;
                } else if (c == '\n') {
                    endLine(path, line, number);
                } else if (c == '\r') {
                    afterCarriageReturn = true;
                } else {
                    line += c;
                }
            }
        }
        // The end of the file ends the last line, with or without a line feed.
        endLine(path, line, number);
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

    bool matches(const std::string &asRead) const
    {
        std::string folded;
        const std::string *line = &asRead;
        if (!m_settings.matchCase) {
            folded = asRead;
            lowerInPlace(folded);
            line = &folded;
        }
        const std::size_t length = m_needle.size();
        std::size_t position = 0;
        while (position < line->size()) {
            const std::size_t at = line->find(m_needle, position);
            if (at == std::string::npos)
                return false;
            if (!m_settings.wholeWord)
                return true;
            const bool letterBefore = at > 0 && isLetter((*line)[at - 1]);
            const bool letterAfter = at + length < line->size() && isLetter((*line)[at + length]);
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
