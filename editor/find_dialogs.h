#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace qm::editor {

class CZedView;

// The last search: F3 and Shift+F3 repeat it in any view.
struct FindState
{
    std::string text;
    std::string replacement;
    bool matchCase = false;
    bool wholeWord = false;
    bool up = false;
};

/// Selects the next (or previous) match after the caret, wrapping at the ends; false when the
/// text is not found (or empty).
bool findInView(CZedView &view, const FindState &state, bool forward);
/// Replaces the selection when it is a match, then finds the next one.
bool replaceInView(CZedView &view, const FindState &state);
/// Replaces every match in one undo step; the number replaced.
int replaceAllInView(CZedView &view, const FindState &state);

// Find (57636) and Replace (57641): the dialog searches the view it was opened on and keeps
// the last text and options in `state`. Both stay open for Find Next until Cancel.
class CFindReplaceDlg : public QDialog
{
    Q_OBJECT
public:
    CFindReplaceDlg(CZedView &view, FindState &state, bool replace, QWidget *parent = nullptr);

    void findNext();
    void replaceOne();
    void replaceAll();
    /// "Cannot find the string '<text>'." after a search that found nothing; empty otherwise.
    const std::string &lastMessage() const { return m_message; }

    int DoModal();

private:
    void takeState();
    void notFound();

    CZedView &m_view;
    FindState &m_state;
    bool m_replace;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_with = nullptr;
    QCheckBox *m_case = nullptr;
    QCheckBox *m_word = nullptr;
    QRadioButton *m_up = nullptr;
    std::string m_message;
};

} // namespace qm::editor
