#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app {

// The text of the Find pane as lines, in large chunks: a search of a common word brings hundreds
// of thousands of lines, which a text document would store one block each. A line ends at "\n",
// "\r\n" or "\r", as in a text pane, and text after the last line end starts the next line.
class FindResultLines
{
public:
    FindResultLines();

    void append(std::string_view text);
    void clear();
    /// At least 1: an empty text is one empty line.
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    /// Empty for a line that does not exist.
    std::string_view line(int n) const;
    /// The length in bytes of the longest line.
    std::size_t longestLine() const { return m_longest; }
    /// The lines joined by "\n".
    std::string text() const;

private:
    struct Line
    {
        std::size_t chunk, offset, length;
    };
    void extendLastLine(const char *from, const char *to);

    // Lines without their line ends. A chunk is never grown past its first room, so no append
    // copies the text already held; a line lies in one chunk.
    std::vector<std::string> m_chunks;
    std::deque<Line> m_lines;
    std::size_t m_longest = 0;
};

} // namespace qm::app
