/*
 * Runs CZedLexer inside a real QsciScintilla and compares what it leaves there, style bytes and
 * line states, with a plain second colouring written here. Two shipped language definitions and
 * one made up of awkward rules each colour pseudo-random texts whole, in parts and after edits.
 * The expected result is computed from the text read back out of the editor, so offsets agree on
 * both sides. The reference takes tags, keywords and character classes from the same definition
 * the lexer is given, so the comparison is about how the text is walked.
 */
#include "editor/zed_lexer.h"

#include "editor/model/lang_config.h"
#include "editor/model/profile_file.h"

#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qm;
using editor::CZedLexer;
using editor_model::CharClass;
using editor_model::LangTag;
using editor_model::ProfileFile;
using editor_model::SECEditLangConfig;

namespace {

struct Colouring
{
    // One style number per byte of text, line ends included, so an offset means the same place in
    // both.
    std::string styles;
    std::vector<int> lineStates; ///< one per line that ends in the text
};

// Scans from i, which must already be past the begin tag, and returns where the tag's colour stops
// and whether the tag is still open there. A single-line tag stops before the line end, leaving
// that to the caller. An empty end tag never matches, so such a tag runs to the line end, or to
// the end of the text if it is multi-line.
std::pair<size_t, bool> referenceTagEnd(const LangTag &tag, const std::string &text, size_t i)
{
    const char escape = tag.escapeChar.empty() ? '\0' : tag.escapeChar[0];
    auto isLineEnd = [](char c) { return c == '\n' || c == '\r'; };
    while (i < text.size()) {
        if (!tag.multiLine && isLineEnd(text[i]))
            return {i, false};
        // The escaped byte is skipped with its escape, so in "a\"b" the inner quote does not close
        // the string. An escape just before a line end skips nothing; otherwise a single-line tag
        // would run on into the next line.
        if (escape && text[i] == escape && i + 1 < text.size() && !isLineEnd(text[i + 1])) {
            i += 2;
            continue;
        }
        if (!tag.endTag.empty() && text.compare(i, tag.endTag.size(), tag.endTag) == 0)
            return {i + tag.endTag.size(), false};
        ++i;
    }
    return {text.size(), tag.multiLine != 0};
}

// The colouring as the lexer first did it, one token and one call at a time, kept as the
// reference: however the lexer groups its work, every style byte and line state must match.
Colouring referenceColouring(const SECEditLangConfig &config, const std::string &text)
{
    Colouring out;
    const auto multiLine = config.tags(SECEditLangConfig::kTagMultiLine);
    auto style = [](int group) { return char(CZedLexer::styleOfGroup(group)); };
    auto put = [&](size_t n, char s) { out.styles.append(n, s); };
    // The cast keeps bytes such as 0xFF from turning negative where char is signed.
    auto isIn = [&](CharClass set, char c) {
        return config.isInClass(set, static_cast<unsigned char>(c));
    };
    const char textStyle = style(config.textGroup());
    const LangTag *open = nullptr;
    // A line's state is 0 when no multi-line tag is open at its end, else the tag's place in the
    // multi-line list counted from 1: the second tag in the list gives 2.
    auto endLine = [&] {
        const auto it = std::find(multiLine.begin(), multiLine.end(), open);
        out.lineStates.push_back(open && it != multiLine.end() ? int(it - multiLine.begin()) + 1
                                                               : 0);
    };
    size_t i = 0;
    while (i < text.size()) {
        if (open) {
            const auto [stop, stillOpen] = referenceTagEnd(*open, text, i);
            for (size_t j = i; j < stop; ++j) {
                if (text[j] == '\n'
                    || (text[j] == '\r' && (j + 1 >= stop || text[j + 1] != '\n'))) {
                    put(j + 1 - i, style(open->group));
                    i = j + 1;
                    endLine();
                }
            }
            if (stop > i)
                put(stop - i, style(open->group));
            i = stop;
            if (!stillOpen)
                open = nullptr;
            continue;
        }
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            put(crlf ? 2 : 1, textStyle);
            i += crlf ? 2 : 1;
            endLine();
            continue;
        }
        // Tags are tried before words and operators, so a character that is both, like "<" in the
        // odd language, opens a tag.
        if (const LangTag *tag = config.FindTag(text.data() + i, text.size() - i, 0,
                                                SECEditLangConfig::kTagAny)) {
            const size_t from = i + tag->beginTag.size();
            if (tag->multiLine) {
                put(from - i, style(tag->group));
                i = from;
                open = tag;
                continue;
            }
            // The search starts after the begin tag; otherwise an opening quote would be taken for
            // its own end.
            const size_t stop = referenceTagEnd(*tag, text, from).first;
            put(stop - i, style(tag->group));
            i = stop;
            continue;
        }
        // A word cannot start right after a middle character. In the odd language "." is a middle
        // but not a start character, so the "mov" of ".mov" is coloured byte by byte as text, not
        // as a keyword.
        if (!(i > 0 && isIn(CharClass::KWMiddleChars, text[i - 1]))
            && isIn(CharClass::KWStartChars, c)) {
            size_t j = i + 1;
            while (j < text.size() && isIn(CharClass::KWMiddleChars, text[j]))
                ++j;
            // The keyword lookup goes before the digit test: the odd language's 8051 takes its
            // keyword group, while 12h, no keyword, is a number over its whole length.
            std::uint16_t group = 0;
            char s = textStyle;
            if (config.LookupKeyword(text.data() + i, j - i, group) > 0)
                s = style(group);
            else if (c >= '0' && c <= '9')
                s = style(config.numberGroup());
            put(j - i, s);
            i = j;
            continue;
        }
        // Single bytes that start no word. Operators win over digits here: in the odd language the
        // "1" of ".1" is an operator, and the "2" of ".2" a number.
        char s = textStyle;
        if (isIn(CharClass::Operators, c))
            s = style(config.operatorGroup());
        else if (c >= '0' && c <= '9')
            s = style(config.numberGroup());
        put(1, s);
        ++i;
    }
    return out;
}

// EXPECT_TRUE does not stop the test, so the result is checked again before use; a failed parse
// gives back a definition with nothing loaded.
std::unique_ptr<SECEditLangConfig> language(const std::string &ini, const std::string &name)
{
    auto config = std::make_unique<SECEditLangConfig>(name);
    auto file = ProfileFile::parse(ini, name + ".ini", {});
    EXPECT_TRUE(file.ok());
    if (file.ok())
        config->loadIni(file.value());
    return config;
}

std::unique_ptr<SECEditLangConfig> shippedLanguage(const char *file, const std::string &name)
{
    auto config = std::make_unique<SECEditLangConfig>(name);
    auto read = ProfileFile::read(std::string(QM_SOURCE_DIR "/resources/IDEfiles/") + file);
    EXPECT_TRUE(read.ok());
    if (read.ok())
        config->loadIni(read.value());
    return config;
}

// Prefix tags, a multi-line string with an escape, case-blind keywords, a word middle that
// cannot start a word, an operator that is a digit, and a group past the engine's own styles.
std::string oddLanguage()
{
    std::string ini = "[ColorGroups]\nNumGroups=34\n";
    for (int g = 1; g <= 34; ++g)
        ini += "Group" + std::to_string(g) + "=G" + std::to_string(g) + "\n";
    ini += "[Parser]\n"
           "Operators=+-1<\n"
           "KWStartChars=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n"
           "KWMiddleChars=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.\n"
           "NumTags=5\n"
           "[Tag1]\nColorGroup=G5\nBeginTag=<<\nEndTag=>>\nMultiLine=1\n"
           "[Tag2]\nColorGroup=G6\nBeginTag=<\nEndTag=>\n"
           "[Tag3]\nColorGroup=G7\nBeginTag=\"\nEndTag=\"\nEscapeChar=\\\nMultiLine=1\n"
           "[Tag4]\nColorGroup=G8\nBeginTag=;\nEndTag=\n"
           "[Tag5]\nColorGroup=G9\nBeginTag={-\nEndTag=-}\nMultiLine=1\n"
           "[Editor]\nMatchCase=0\n"
           "[Keywords]\nMov=G10\nmov=G11\nDJNZ=G12\n8051=G13\nlate=G34\nA.B=G14\n";
    return ini;
}

// Text made of the pieces a language cares about, in a repeatable random order.
std::string corpus(unsigned seed, size_t pieces)
{
    static const char *const kPieces[] = {
        "int", "while", "mov", "MOV", "Mov", "djnz", "DJNZ", "8051", "late", "A.B", "a.b",
        "__xdata", "R7", "12h", "0x1F", "x1", "value_2", "_t", " ", "\t", " ", "\n", "\r\n",
        "\r", "/*", "*/", "//", "/", "*", "\"", "\\", "\\\"", "'", "#", ";", "<<", ">>", "<",
        ">", "{-", "-}", "+", "-", "1", "=", "(", ")", ".", ",", "\xC3\xA9", "\xFF", "@r0",
    };
    std::string text;
    for (size_t n = 0; n < pieces; ++n) {
        // Unsigned overflow wraps, so a seed gives the same text on each run. The low bits of such
        // a generator repeat quickly, hence the shift before the remainder.
        seed = seed * 1103515245u + 12345u;
        text += kPieces[(seed >> 8) % std::size(kPieces)];
    }
    return text;
}

struct Lexing : ::testing::Test
{
    void SetUp() override
    {
        languages.push_back(shippedLanguage("csource.ini", "C"));
        languages.push_back(shippedLanguage("assembly.ini", "Assembly"));
        languages.push_back(language(oddLanguage(), "Odd"));
    }

    // The text goes over as a C string and would end at a NUL; the corpus has none.
    void setText(const std::string &text)
    {
        sci.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0ul, text.c_str());
    }
    std::string text() const
    {
        const long length = sci.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        // The pointer is into the editor's own buffer and good only until the text changes, so the
        // bytes are copied at once.
        const auto *bytes = static_cast<const char *>(
            sci.SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        return std::string(bytes, size_t(length));
    }
    void colour(long from, long to)
    {
        sci.SendScintilla(QsciScintillaBase::SCI_COLOURISE, from, to);
    }
    // Every style byte and the state of every ended line, against the reference.
    void expectReference(const SECEditLangConfig &config)
    {
        // A failed ASSERT leaves this helper but not the test that called it. A last line without
        // a line end has no entry in lineStates, so its state is not compared.
        const std::string now = text();
        const Colouring want = referenceColouring(config, now);
        ASSERT_EQ(want.styles.size(), now.size());
        for (size_t at = 0; at < now.size(); ++at) {
            const int style = int(sci.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at));
            ASSERT_EQ(style, static_cast<unsigned char>(want.styles[at]))
                << "byte " << at << " in \"" << now.substr(at > 20 ? at - 20 : 0, 40) << "\"";
        }
        for (size_t line = 0; line < want.lineStates.size(); ++line)
            ASSERT_EQ(sci.SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line),
                      want.lineStates[line])
                << "line " << line;
    }

    // Declared before sci, so destroyed after it; the lexers hold plain pointers to these
    // definitions.
    std::vector<std::unique_ptr<SECEditLangConfig>> languages;
    QsciScintilla sci;
};

// Sound: the whole text, any part of it, and the text after edits colour as the token-by-token
// reference does. Faulty: a run merged across a style change, a line state left stale.
TEST_F(Lexing, EveryStyleByteAndLineStateMatchesTheReference)
{
    for (const auto &config : languages) {
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(config->name() + " seed " + std::to_string(seed));
            CZedLexer lexer(config.get());
            sci.setLexer(&lexer);
            // Large enough that the style bytes go to the engine in several pieces.
            setText(corpus(seed, 40000));
            colour(0, -1);
            expectReference(*config);

            // Coloured in parts that end inside lines, then edited in the middle: each later
            // part starts from the state the line before it ended in.
            sci.SendScintilla(QsciScintillaBase::SCI_CLEARDOCUMENTSTYLE);
            const long length = sci.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
            for (long to = 0; to < length; to += 7919)
                colour(to, std::min(to + 7919, length));
            expectReference(*config);
            for (const char *edit : {"/*", "\"", "{-", "\n"}) {
                sci.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, length / 3, edit);
                colour(length / 3, -1);
                expectReference(*config);
            }
            // The lexer dies at the end of this block while the editor lives on, so it is detached
            // first.
            sci.setLexer(nullptr);
        }
    }
}

// With a null definition the comment, number and string in this text, and its line ends, must come
// out as style 0.
TEST_F(Lexing, WithoutADefinitionEverythingIsText)
{
    CZedLexer lexer(nullptr);
    sci.setLexer(&lexer);
    setText("int x = 1; /* c */\n\"s\"\r\n");
    colour(0, -1);
    for (long at = 0; at < sci.SendScintilla(QsciScintillaBase::SCI_GETLENGTH); ++at)
        EXPECT_EQ(sci.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at), 0) << at;
    sci.setLexer(nullptr);
}

} // namespace
