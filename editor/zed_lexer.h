#pragma once

#include <Qsci/qscilexercustom.h>

#include <string>

namespace qm::editor_model {
class SECEditLangConfig;
}

namespace qm::editor {

// Colours a view's text with a language definition: colour group n is style n (styles 32-39
// are Scintilla's own, so groups from 32 on move up by 8). Words go through the definition's
// keyword table and tags through its tag table; a multi-line tag left open at a line's end is
// kept in that line's state, so the next line starts inside it.
class CZedLexer : public QsciLexerCustom
{
    Q_OBJECT
public:
    /// `config` may be null (no definition: everything is text); it outlives the lexer.
    explicit CZedLexer(const editor_model::SECEditLangConfig *config, QObject *parent = nullptr);

    static int styleOfGroup(int group) { return group < 32 ? group : group + 8; }

    void setConfig(const editor_model::SECEditLangConfig *config);
    const editor_model::SECEditLangConfig *config() const { return m_config; }

    const char *language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    void styleText(int start, int end) override;

private:
    int groupOfStyle(int style) const;

    const editor_model::SECEditLangConfig *m_config;
    std::string m_name;
};

} // namespace qm::editor
