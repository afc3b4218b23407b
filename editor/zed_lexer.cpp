#include "zed_lexer.h"

#include "editor/model/lang_config.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cstring>

namespace qm::editor {

using editor_model::CharClass;
using editor_model::LangTag;
using editor_model::SECEditLangConfig;

namespace {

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
        if (escape && c == escape && i + 1 < length && !isLineEnd(text[i + 1])) {
            i += 2;
            continue;
        }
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

void CZedLexer::setConfig(const SECEditLangConfig *config)
{
    m_config = config;
    m_name = config ? config->name() : std::string(editor_model::LanguageRegistry::kDefault);
}

const char *CZedLexer::language() const
{
    return m_name.c_str();
}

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
    if (group < 0 || !m_config || m_config->groups()[static_cast<size_t>(group)].foregroundAutomatic)
        return QApplication::palette().color(QPalette::Text);
    return fromColour(m_config->groups()[static_cast<size_t>(group)].foreground);
}

QColor CZedLexer::defaultPaper(int style) const
{
    const int group = groupOfStyle(style);
    if (group < 0 || !m_config || m_config->groups()[static_cast<size_t>(group)].backgroundAutomatic)
        return QApplication::palette().color(QPalette::Base);
    return fromColour(m_config->groups()[static_cast<size_t>(group)].background);
}

QFont CZedLexer::defaultFont(int) const
{
    QFont font(m_config ? QString::fromStdString(m_config->faceName()) : QString("Courier"),
               m_config ? std::max(1, m_config->fontSize()) : 10);
    font.setStyleHint(QFont::Monospace);
    return font;
}

void CZedLexer::styleText(int start, int end)
{
    QsciScintilla *sci = editor();
    if (!sci || end <= start)
        return;
    const auto *all = static_cast<const char *>(
        sci->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    if (!all)
        return;
    long line = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
    const int lineStart = static_cast<int>(
        sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    start = std::min(start, lineStart);
    const char *text = all + start;
    const auto length = static_cast<size_t>(end - start);
    startStyling(start);

    const std::vector<const LangTag *> multiLine
        = m_config ? m_config->tags(SECEditLangConfig::kTagMultiLine)
                   : std::vector<const LangTag *>{};
    auto lineState = [&](long l) -> int {
        return l <= 0 ? 0
                      : static_cast<int>(sci->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE,
                                                            l - 1));
    };
    const int textStyle = m_config ? styleOfGroup(m_config->textGroup()) : 0;
    const LangTag *open = nullptr;
    if (const int state = lineState(line); state > 0 && state <= int(multiLine.size()))
        open = multiLine[static_cast<size_t>(state - 1)];

    auto isIn = [&](CharClass set, char c) {
        return m_config && m_config->isInClass(set, static_cast<unsigned char>(c));
    };
    // Ends the current line at position i (after its line end): stores the open tag.
    auto endLine = [&] {
        int state = 0;
        if (open) {
            const auto it = std::find(multiLine.begin(), multiLine.end(), open);
            state = it == multiLine.end() ? 0 : int(it - multiLine.begin()) + 1;
        }
        sci->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line, state);
        ++line;
    };

    size_t i = 0;
    while (i < length) {
        if (open) {
            const auto [stop, stillOpen] = tagEnd(*open, text, i, length);
            // Per line, so each line end records whether the tag is still open.
            size_t j = i;
            while (j < stop) {
                if (text[j] == '\n' || (text[j] == '\r' && (j + 1 >= stop || text[j + 1] != '\n'))) {
                    setStyling(int(j + 1 - i), styleOfGroup(open->group));
                    i = j + 1;
                    endLine();
                }
                ++j;
            }
            if (stop > i)
                setStyling(int(stop - i), styleOfGroup(open->group));
            i = stop;
            if (!stillOpen)
                open = nullptr;
            continue;
        }
        const char c = text[i];
        if (isLineEnd(c)) {
            const bool crlf = c == '\r' && i + 1 < length && text[i + 1] == '\n';
            setStyling(crlf ? 2 : 1, textStyle);
            i += crlf ? 2 : 1;
            endLine();
            continue;
        }
        if (const LangTag *tag
            = m_config ? m_config->FindTag(text + i, length - i, 0, SECEditLangConfig::kTagAny)
                       : nullptr) {
            const size_t from = i + tag->beginTag.size();
            const auto [stop, stillOpen] = tagEnd(*tag, text, from, length);
            if (tag->multiLine) {
                setStyling(int(from - i), styleOfGroup(tag->group));
                i = from;
                open = tag;
                continue;
            }
            setStyling(int(stop - i), styleOfGroup(tag->group));
            i = stop;
            (void)stillOpen;
            continue;
        }
        const bool wordBefore = i > 0 && isIn(CharClass::KWMiddleChars, text[i - 1]);
        if (!wordBefore && isIn(CharClass::KWStartChars, c)) {
            size_t j = i + 1;
            while (j < length && isIn(CharClass::KWMiddleChars, text[j]))
                ++j;
            std::uint16_t group = 0;
            int style = textStyle;
            if (m_config->LookupKeyword(text + i, j - i, group) > 0)
                style = styleOfGroup(group);
            else if (c >= '0' && c <= '9')
                style = styleOfGroup(m_config->numberGroup());
            setStyling(int(j - i), style);
            i = j;
            continue;
        }
        int style = textStyle;
        if (isIn(CharClass::Operators, c))
            style = styleOfGroup(m_config->operatorGroup());
        else if (c >= '0' && c <= '9' && m_config)
            style = styleOfGroup(m_config->numberGroup());
        setStyling(1, style);
        ++i;
    }
}

} // namespace qm::editor
