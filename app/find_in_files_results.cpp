/*
 * Text is cut at line ends and its bytes are packed into large chunks, while each line is recorded
 * as a chunk index, an offset and a length. The last record stays open: append hands its pieces to
 * extendLastLine, so a line can go on growing over several calls until a line end closes it.
 */
#include "find_in_files_results.h"

#include <algorithm>
#include <cstring>

namespace qm::app {

static constexpr std::size_t kChunkBytes = 1024 * 1024;

FindResultLines::FindResultLines()
{
    clear();
}

void FindResultLines::clear()
{
    m_chunks.assign(1, std::string());
    m_lines.assign(1, Line{0, 0, 0});
    m_longest = 0;
}

void FindResultLines::extendLastLine(const char *from, const char *to)
{
    Line &last = m_lines.back();
    const std::size_t more = std::size_t(to - from);
    // For example, a 10-byte line gets 5 more bytes where the chunk has room for 3: its 10 bytes
    // are copied to a new chunk, the offset becomes 0, and the length ends at 15.
    if (m_chunks.back().size() + more > m_chunks.back().capacity()) {
        // The line moves to a fresh chunk whole; what it left behind is not read again.
        std::string chunk;
        chunk.reserve(std::max(kChunkBytes, last.length + more));
        chunk.append(m_chunks.back(), last.offset, last.length);
        m_chunks.push_back(std::move(chunk));
        last.chunk = m_chunks.size() - 1;
        last.offset = 0;
    }
    m_chunks.back().append(from, to);
    last.length += more;
    m_longest = std::max(m_longest, last.length);
}

void FindResultLines::append(std::string_view text)
{
    const char *at = text.data();
    const char *const end = at + text.size();
    // Result lines hold no carriage return, so most texts need only the search for "\n".
    const bool carriageReturns = std::memchr(at, '\r', text.size()) != nullptr;
    while (at < end) {
        const char *stop = carriageReturns
            ? std::find_if(at, end, [](char c) { return c == '\n' || c == '\r'; })
            : static_cast<const char *>(std::memchr(at, '\n', std::size_t(end - at)));
        if (!stop)
            stop = end;
        extendLastLine(at, stop);
        if (stop == end)
            break;
        // A text that stops on a line end leaves an empty open line, so "a\n" gives "a" and "".
        at = stop + 1;
        if (*stop == '\r' && at < end && *at == '\n')
            ++at;
        m_lines.push_back(Line{m_chunks.size() - 1, m_chunks.back().size(), 0});
    }
}

std::string_view FindResultLines::line(int n) const
{
    if (n < 0 || n >= lineCount())
        return {};
    const Line &l = m_lines[std::size_t(n)];
    // The view points into a chunk, so it must not be kept across a later append or clear.
    return std::string_view(m_chunks[l.chunk]).substr(l.offset, l.length);
}

std::string FindResultLines::text() const
{
    std::string out;
    for (int n = 0; n < lineCount(); ++n) {
        if (n > 0)
            out += '\n';
        out.append(line(n));
    }
    return out;
}

} // namespace qm::app
