/*
 * Colours text for Scintilla from a language definition. styleText walks the requested range once,
 * splits it into tags, words, operators, digits and plain text, and gives each the style of its
 * group. What crosses a line end is the number of the open multi-line tag, stored as Scintilla's
 * line state, so a pass can begin at any line whose predecessor has an up-to-date state. The
 * colour, paper and description queries go the other way, from style number to group. Without a
 * definition the text gets a single style with the palette's colours.
 */
#include "zed_lexer.h"

#include "editor/model/lang_config.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qm::editor {

using editor_model::CharClass;
using editor_model::LangTag;
using editor_model::SECEditLangConfig;

namespace {

// Red sits in the lowest byte and blue in the third: 0x0080FF gives red 255, green 128, blue 0.
QColor fromColour(editor_model::Colour c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Where the tag's end text closes, searching from `from`; a single-line tag ends at the line
// end. Returns the position after the end and whether the tag is still open there.
std::pair<size_t, bool> tagEnd(const LangTag &tag, const char *text, size_t from, size_t length)
{
    const std::string &endTag = tag.endTag;
    const char escape = tag.escapeChar.empty() ? '\0' : tag.escapeChar[0];
    size_t i = from;
    while (i < length) {
        const char c = text[i];
        if (!tag.multiLine && isLineEnd(c))
            return {i, false};
        // An escape hides the character after it, so in a\"b" with the quote as end text the
        // search jumps from 1 to 3 and returns 5, behind the second quote. An escape before a line
        // end hides nothing, so a single-line tag still stops there.
        if (escape && c == escape && i + 1 < length && !isLineEnd(text[i + 1])) {
            i += 2;
            continue;
        }
        // The length test keeps the comparison inside the text. A tag with an empty end text never
        // matches here and runs to the line end or the end of the range.
        if (!endTag.empty() && length - i >= endTag.size()
            && std::memcmp(text + i, endTag.data(), endTag.size()) == 0)
            return {i + endTag.size(), false};
        ++i;
    }
    return {length, tag.multiLine != 0};
}

} // namespace

CZedLexer::CZedLexer(const SECEditLangConfig *config, QObject *parent)
    : QsciLexerCustom(parent)
{
    setConfig(config);
}

// The definition is kept by pointer and has to stay alive while the lexer uses it. The name is
// copied, so the pointer language() returns holds until the next call of this method.
void CZedLexer::setConfig(const SECEditLangConfig *config)
{
    m_config = config;
    m_name = config ? config->name() : std::string(editor_model::LanguageRegistry::kDefault);
}

const char *CZedLexer::language() const
{
    return m_name.c_str();
}

// Styles 32 to 39 are reserved by Scintilla for its own use, so groups skip them: style 31 is
// group 31 and style 40 is group 32. Returns -1 for a reserved style or one with no group behind
// it; callers must test for that before indexing groups(). Without a definition style 0 alone is
// valid.
int CZedLexer::groupOfStyle(int style) const
{
    if (style >= 32 && style < 40)
        return -1;
    const int group = style < 32 ? style : style - 8;
    if (!m_config)
        return group == 0 ? 0 : -1;
    return group < static_cast<int>(m_config->groups().size()) ? group : -1;
}

QString CZedLexer::description(int style) const
{
    const int group = groupOfStyle(style);
    if (group < 0)
        return {};
    if (!m_config)
        return "Text";
    const auto &g = m_config->groups()[static_cast<size_t>(group)];
    return QString::fromStdString(g.displayName.empty() ? g.name : g.displayName);
}

QColor CZedLexer::defaultColor(int style) const
{
    const int group = groupOfStyle(style);
    if (group < 0 || !m_config
        || m_config->groups()[static_cast<size_t>(group)].foregroundAutomatic)
        return QApplication::palette().color(QPalette::Text);
    return fromColour(m_config->groups()[static_cast<size_t>(group)].foreground);
}

QColor CZedLexer::defaultPaper(int style) const
{
    const int group = groupOfStyle(style);
    if (group < 0 || !m_config
        || m_config->groups()[static_cast<size_t>(group)].backgroundAutomatic)
        return QApplication::palette().color(QPalette::Base);
    return fromColour(m_config->groups()[static_cast<size_t>(group)].background);
}

QFont CZedLexer::defaultFont(int) const
{
    // One font serves every style. The size is raised to at least 1 because QFont does not accept
    // a point size of zero or less.
    QFont font(m_config ? QString::fromStdString(m_config->faceName()) : QString("Courier"),
               m_config ? std::max(1, m_config->fontSize()) : 10);
    font.setStyleHint(QFont::Monospace);
    return font;
}

namespace {

// What the colouring pass needs to know of a byte, read once per pass from the definition.
enum ByteClass : std::uint8_t {
    LineEnd = 1,
    TagStart = 2,
    WordStart = 4,
    WordMiddle = 8,
    Operator = 16,
    Digit = 32,
};

// The style bytes of one pass, handed to the engine a large piece at a time: one call and one
// change notice per piece, where a call per token let the notices and repaints cost more than
// the colouring itself.
class StyleBuffer
{
public:
    explicit StyleBuffer(QsciScintilla &sci) : m_sci(sci) { }

    void add(size_t n, int style)
    {
        // A run that does not fit is split: with 65000 bytes used, a run of 1000 first adds 536,
        // flushes the full piece and then adds the other 464.
        while (n > 0) {
            const size_t take = std::min(n, kPiece - m_used);
            std::memset(m_bytes.data() + m_used, style, take);
            m_used += take;
            n -= take;
            if (m_used == kPiece)
                flush();
        }
    }
    void flush()
    {
        if (m_used == 0)
            return;
        // Scintilla moves its styling position on by the bytes it receives, so successive pieces
        // join up without a position. The caller has to set the start before the first piece.
        m_sci.SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, m_used, m_bytes.data());
        m_used = 0;
    }

private:
    static constexpr size_t kPiece = 64 * 1024;
    QsciScintilla &m_sci;
    std::vector<char> m_bytes = std::vector<char>(kPiece);
    size_t m_used = 0;
};

} // namespace

void CZedLexer::styleText(int start, int end)
{
    QsciScintilla *sci = editor();
    if (!sci || end <= start)
        return;
    const auto *all = static_cast<const char *>(
        sci->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    if (!all)
        return;
    const long firstLine = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
    const int lineStart = static_cast<int>(
        sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine));
    // Styling goes back to the start of the line, because the stored states describe line ends and
    // say nothing about the middle of a line.
    start = std::min(start, lineStart);
    const char *text = all + start;
    const auto length = static_cast<size_t>(end - start);
    startStyling(start);

    // The order of this list defines the numbers in the line states: state 2 means multiLine[1],
    // and 0 means no open tag.
    const std::vector<const LangTag *> multiLine
        = m_config ? m_config->tags(SECEditLangConfig::kTagMultiLine)
                   : std::vector<const LangTag *>{};
    const int textStyle = m_config ? styleOfGroup(m_config->textGroup()) : 0;
    const LangTag *open = nullptr;
    if (firstLine > 0) {
        const int state = static_cast<int>(
            sci->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, firstLine - 1));
        // A state outside the list, such as one left by a definition with more tags, is ignored
        // and the line starts as plain text.
        if (state > 0 && state <= int(multiLine.size()))
            open = multiLine[static_cast<size_t>(state - 1)];
    }

    std::uint8_t classes[256] = {};
    classes[static_cast<unsigned char>('\n')] = classes[static_cast<unsigned char>('\r')]
        = LineEnd;
    // Without a definition the loop does not run and line ends are the one class set. The branches
    // below that use m_config depend on the other bits, so they are not reached with a null
    // pointer.
    for (int b = 0; m_config && b < 256; ++b) {
        const auto c = static_cast<std::uint16_t>(b);
        if (m_config->mayBeginTag(char(b)))
            classes[b] |= TagStart;
        if (m_config->isInClass(CharClass::KWStartChars, c))
            classes[b] |= WordStart;
        if (m_config->isInClass(CharClass::KWMiddleChars, c))
            classes[b] |= WordMiddle;
        if (m_config->isInClass(CharClass::Operators, c))
            classes[b] |= Operator;
        if (b >= '0' && b <= '9')
            classes[b] |= Digit;
    }
    auto classOf = [&](size_t at) { return classes[static_cast<unsigned char>(text[at])]; };
    const int operatorStyle = m_config ? styleOfGroup(m_config->operatorGroup()) : 0;
    const int numberStyle = m_config ? styleOfGroup(m_config->numberGroup()) : 0;

    StyleBuffer out(*sci);
    // The state each line ends in (the open multi-line tag's number, or 0), from firstLine on.
    std::vector<int> lineStates;
    auto endLine = [&] {
        int state = 0;
        if (open) {
            const auto it = std::find(multiLine.begin(), multiLine.end(), open);
            state = it == multiLine.end() ? 0 : int(it - multiLine.begin()) + 1;
        }
        lineStates.push_back(state);
    };

    size_t i = 0;
    while (i < length) {
        if (open) {
            // An open tag is multi-line, so its end lies beyond i and every turn advances. The
            // variable open stays set until the inner loop is done, so the line ends inside the
            // tag record its number.
            const auto [stop, stillOpen] = tagEnd(*open, text, i, length);
            // Per line, so each line end records whether the tag is still open.
            const int style = styleOfGroup(open->group);
            for (size_t j = i; j < stop; ++j) {
                const bool lineEnd = text[j] == '\n'
                    || (text[j] == '\r' && (j + 1 >= stop || text[j + 1] != '\n'));
                if (lineEnd) {
                    out.add(j + 1 - i, style);
                    i = j + 1;
                    endLine();
                }
            }
            if (stop > i)
                out.add(stop - i, style);
            i = stop;
            if (!stillOpen)
                open = nullptr;
            continue;
        }
        const std::uint8_t c = classOf(i);
        if (c & LineEnd) {
            const bool crlf = text[i] == '\r' && i + 1 < length && text[i + 1] == '\n';
            out.add(crlf ? 2 : 1, textStyle);
            i += crlf ? 2 : 1;
            endLine();
            continue;
        }
        // Tags are tried before words, so begin text made of word characters wins over a keyword.
        if (const LangTag *tag
            = (c & TagStart)
                  ? m_config->FindTag(text + i, length - i, 0, SECEditLangConfig::kTagAny)
                  : nullptr) {
            const size_t from = i + tag->beginTag.size();
            // The begin text alone is styled here; the open branch does the rest on the next turn,
            // as it records the state of each line the tag covers.
            if (tag->multiLine) {
                out.add(from - i, styleOfGroup(tag->group));
                i = from;
                open = tag;
                continue;
            }
            // The line end that stops a single-line tag is left out of it, so the next turn
            // handles it and records the line's state.
            const size_t stop = tagEnd(*tag, text, from, length).first;
            out.add(stop - i, styleOfGroup(tag->group));
            i = stop;
            continue;
        }
        // A word cannot start right behind a word character. If digits may continue a word but not
        // start one, the "a" in "1abc" begins no word and no keyword is looked up from there.
        const bool wordBefore = i > 0 && (classOf(i - 1) & WordMiddle);
        if (!wordBefore && (c & WordStart)) {
            size_t j = i + 1;
            while (j < length && (classOf(j) & WordMiddle))
                ++j;
            // A keyword's group comes first, then the number style for a word that begins with a
            // digit. Where digits may start a word, "0x1F" is thus coloured as one number.
            std::uint16_t group = 0;
            int style = textStyle;
            if (m_config->LookupKeyword(text + i, j - i, group) > 0)
                style = styleOfGroup(group);
            else if (c & Digit)
                style = numberStyle;
            out.add(j - i, style);
            i = j;
            continue;
        }
        out.add(1, (c & Operator) ? operatorStyle : (c & Digit) ? numberStyle : textStyle);
        ++i;
    }
    // The last piece is rarely full; without this flush its bytes would keep their old styles.
    out.flush();

    // Set only where a state changes: the engine repaints the view for every change it is told.
    for (size_t k = 0; k < lineStates.size(); ++k) {
        const long line = firstLine + long(k);
        if (sci->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line) != lineStates[k])
            sci->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line, lineStates[k]);
    }
}

} // namespace qm::editor
