#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::views {

// Colours are COLORREF values (0x00BBGGRR): 255 is red, 0xFF0000 blue.
using Colour = std::uint32_t;
inline constexpr Colour kBlack = 0;
inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kBlue = 0xFF0000;

// Keys the masked edits react to; everything else is MaskKey::Other.
enum class MaskKey { Backspace, Delete, Left, Right, Up, Down, Home, End, PageUp, PageDown, Insert,
                     Tab, Enter, Escape, Other };

// The rules of a masked edit, without a window: the compiled mask, the display text (same length,
// line feeds at filled row ends), the selection, a colour per character and the saved texts of
// the last two Shows. Positions are character indexes into the display text.
//
// Mask source letters: '#' digit, '?' letter, 'A' letter or digit, 'B' binary digit, 'H' hex digit
// or '?', 'L' letter stored lower case, 'U' letter stored upper case, '&' printable character,
// 'R' row end. A backslash makes the next character literal. Labels are written in lower case so
// that no letter of theirs is taken for a placeholder.
class MaskBuffer
{
public:
    static constexpr std::uint8_t kDigit = 0xA3, kLetter = 0xBF, kAlnum = 0xC1, kBinary = 0xC2,
                                  kHex = 0xC8, kLower = 0xCC, kUpper = 0xD5, kAny = 0xA6,
                                  kRowEnd = 0xD2, kReserved = 0xE8;

    MaskBuffer() = default;
    virtual ~MaskBuffer() = default;

    static std::string CompileMask(std::string_view source);
    static bool IsPlaceholder(char sourceChar);
    static bool IsLiteral(std::uint8_t code) { return (code & 0x80) == 0; }
    static bool IsReservedCode(std::uint8_t code) { return code == kReserved; }
    /// The text as mask source of literals only, upper-cased: placeholder letters escaped.
    static std::string EscapeLiteral(const std::string &text);

    /// Compiles the source, shows the template and puts the caret on the first placeholder.
    int SetText(std::string_view maskSource);
    std::string BuildTemplate() const;
    void BlankDisplay();

    const std::string &mask() const { return m_mask; }
    const std::string &display() const { return m_display; }
    int length() const { return int(m_mask.size()); }
    std::uint8_t codeAt(int pos) const { return std::uint8_t(m_mask[std::size_t(pos)]); }
    bool inMask(int pos) const { return pos >= 0 && pos < length(); }
    bool isPlaceholderPos(int pos) const { return inMask(pos) && !IsLiteral(codeAt(pos)); }
    bool isCellPos(int pos) const { return isPlaceholderPos(pos) && codeAt(pos) != kRowEnd; }
    /// Overwrites one display character without a Show (owners that fill cells themselves).
    void setDisplayChar(int pos, char c);

    char prompt() const { return m_prompt; }
    void setPrompt(char c) { m_prompt = c; }
    bool keepCase() const { return m_keepCase; }
    void setKeepCase(bool keep) { m_keepCase = keep; }
    bool insertMode() const { return m_insertMode; }
    void setInsertMode(bool insert) { m_insertMode = insert; }
    bool charTyped() const { return m_charTyped; }
    void clearCharTyped() { m_charTyped = false; }
    /// Where the last accepted character went.
    int lastTypedPos() const { return m_lastTyped; }
    bool isModified() const { return m_modified; }
    /// How many inputs were refused (the widget beeps for each).
    int refusals() const { return m_refusals; }

    // Selection [start, end); the caret is at `caret()`, the anchor at the other end.
    int selectionStart() const { return std::min(m_anchor, m_caret); }
    int selectionEnd() const { return std::max(m_anchor, m_caret); }
    int caret() const { return m_caret; }
    bool hasSelection() const { return m_anchor != m_caret; }
    void setSelection(int start, int end);
    void setCaret(int pos) { setSelection(pos, pos); }

    // Colour of each display character; a Show resets all of them to black.
    Colour colourAt(int pos) const;
    void setColour(int from, int to, Colour colour);

    bool IsChanged() const { return m_display != m_previous; }
    bool Revert();
    void ResetSavedText();
    const std::string &previousText() const { return m_previous; }
    const std::string &lastShownText() const { return m_lastShown; }

    bool IsCharAllowed(int pos, char &c) const;
    int FindInsertPos(int pos) const;
    bool InsertChar(int pos, char c, bool show);
    void DeleteChars(int to, int from);
    int MoveCaret(int pos, int direction, int selectionLength);
    int MoveCaretVertical(int pos, int direction, int selectionLength);
    int NextPlaceholder(int pos) const;
    int PrevPlaceholder(int pos) const;
    int RowLength() const;
    virtual int PlaceholderAbove(int pos) const;
    virtual int PlaceholderBelow(int pos) const;
    void Show();
    void RedrawChar(int pos);
    /// `visibleLines`: whole text lines that fit the window.
    void PageMove(int direction, int visibleLines);
    bool InsertString(std::string_view text, int start, bool insert, bool skipInvalid);

    /// Key table; returns whether the key was handled (its character is then dropped).
    virtual bool OnKeyDown(MaskKey key, bool shift, int visibleLines = 1);
    /// The typing rule for one character.
    virtual void OnChar(char c);
    /// After the window put the caret at `pos` for a click.
    virtual void OnLButtonDown(int pos);
    /// The selection's characters at placeholder positions, the prompt as a blank.
    std::string CopyText() const;

    // Line geometry of the display text.
    int lineCount() const;
    int lineOf(int pos) const;
    int lineStart(int line) const;
    int lineLength(int line) const;  // without its line feed
    /// Position of (line, column), the column limited to the line.
    int positionOf(int line, int column) const;

protected:
    void refuse() { ++m_refusals; }
    void setKeyHandled(bool handled) { m_keyHandled = handled; }
    bool keyHandled() const { return m_keyHandled; }
    /// For typing rules of subclasses: true (and the flag cleared) when the character belongs
    /// to a key the key table already handled, so it must be dropped.
    bool takeKeyHandled()
    {
        const bool handled = m_keyHandled;
        m_keyHandled = false;
        return handled;
    }
    /// Sets the cells of [from, to) that are not row ends to '0'.
    void zeroCells(int from, int to);

private:
    std::string m_mask;
    std::string m_display;
    std::vector<Colour> m_colours;
    std::string m_previous;
    std::string m_lastShown;
    char m_prompt = ' ';
    bool m_keyHandled = false;
    bool m_charTyped = false;
    bool m_keepCase = true;
    bool m_insertMode = false;
    bool m_modified = false;
    int m_anchor = 0;
    int m_caret = 0;
    int m_refusals = 0;
    int m_lastTyped = -1;
};

} // namespace qm::views
