/*
 * Finds and replaces text in an editor view, and builds the dialog that drives this. Each action
 * button first copies the fields into m_state, then hands that to one of the free functions, which
 * work on the view's own selection and caret. Nothing is remembered between clicks but m_state and
 * the view, so moving the caret moves the next search. A false or zero result becomes the "Cannot
 * find" message.
 */
#include "find_dialogs.h"

#include "editor/zed_doc.h"
#include "editor/zed_view.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm::editor {

bool findInView(CZedView &view, const FindState &state, bool forward)
{
    if (state.text.empty())
        return false;
    int line = 0, index = 0;
    // Backwards, the search starts before the selected match, or it would find it again.
    if (!forward && view.hasSelectedText()) {
        int lineTo = 0, indexTo = 0;
        // Only the start counts: with columns 4 to 7 selected, the backward search begins at 4.
        view.getSelection(&line, &index, &lineTo, &indexTo);
    } else {
        view.getCursorPosition(&line, &index);
    }
    // Searches for plain text, not a regular expression, and wraps round the document's end, so a
    // match on the other side of the caret is found too.
    return view.findFirst(QString::fromStdString(state.text), false, state.matchCase,
                          state.wholeWord, true, forward, line, index, true);
}

// The whole selection has to equal the searched text, under the search's own case rule: for "foo"
// with case ignored, "Foo" matches and "foobar" does not.
static bool selectionMatches(CZedView &view, const FindState &state)
{
    const QString selected = view.selectedText();
    return !selected.isEmpty()
        && selected.compare(QString::fromStdString(state.text),
                            state.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive)
        == 0;
}

// Replaces only when a match is already selected, so the first call normally just finds one and
// the next call replaces it. The result speaks of the following match, not of the replacement:
// false can also come after the last match was replaced.
bool replaceInView(CZedView &view, const FindState &state)
{
    if (selectionMatches(view, state)) {
        view.replaceSelectedText(QString::fromStdString(state.replacement));
        view.GetDocument().UpdateModifiedTitle();
    }
    return findInView(view, state, !state.up);
}

int replaceAllInView(CZedView &view, const FindState &state)
{
    if (state.text.empty())
        return 0;
    int count = 0;
    // One undo action round the loop lets the user take back all replacements in one step.
    view.beginUndoAction();
    // From the top, without wrapping, so each match is replaced once even when the replacement
    // holds the searched text.
    bool found = view.findFirst(QString::fromStdString(state.text), false, state.matchCase,
                                state.wholeWord, false, true, 0, 0, false);
    while (found) {
        // The search goes on behind the inserted text: "a" replaced by "aa" in "a a" gives "aa aa"
        // and a count of 2.
        view.replace(QString::fromStdString(state.replacement));
        ++count;
        found = view.findNext();
    }
    view.endUndoAction();
    view.GetDocument().UpdateModifiedTitle();
    return count;
}

// Builds both dialogs. The replacement field is made only for Replace, which is why takeState
// tests m_with before reading it.
CFindReplaceDlg::CFindReplaceDlg(CZedView &view, FindState &state, bool replace, QWidget *parent)
    : QDialog(parent)
    , m_view(view)
    , m_state(state)
    , m_replace(replace)
{
    setWindowTitle(replace ? "Replace" : "Find");
    auto *form = new QFormLayout;
    m_find = new QLineEdit(QString::fromStdString(state.text));
    m_find->setObjectName("FindWhat");
    // The selection, when it is one line, is what the user wants to find.
    const QString selected = view.selectedText();
    // Otherwise the text of the previous search stays in the field.
    if (!selected.isEmpty() && !selected.contains('\n') && !selected.contains('\r'))
        m_find->setText(selected);
    form->addRow("Fi&nd what:", m_find);
    if (replace) {
        m_with = new QLineEdit(QString::fromStdString(state.replacement));
        m_with->setObjectName("ReplaceWith");
        form->addRow("Re&place with:", m_with);
    }
    m_case = new QCheckBox("Match &case");
    m_case->setObjectName("MatchCase");
    m_case->setChecked(state.matchCase);
    m_word = new QCheckBox("Match &whole word only");
    m_word->setObjectName("WholeWord");
    m_word->setChecked(state.wholeWord);
    auto *direction = new QGroupBox("Direction");
    auto *directionLayout = new QHBoxLayout(direction);
    m_up = new QRadioButton("&Up");
    m_up->setObjectName("Up");
    auto *down = new QRadioButton("&Down");
    (state.up ? m_up : down)->setChecked(true);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(down);
    // Replace offers no direction; the buttons still exist, but hidden.
    direction->setVisible(!replace);

    auto *buttons = new QDialogButtonBox(Qt::Vertical);
    QPushButton *next = buttons->addButton("&Find Next", QDialogButtonBox::ActionRole);
    next->setDefault(true);
    // Both dialogs stay open: Return finds the next match, Cancel or Escape closes.
    connect(next, &QPushButton::clicked, this, &CFindReplaceDlg::findNext);
    if (replace) {
        connect(buttons->addButton("&Replace", QDialogButtonBox::ActionRole),
                &QPushButton::clicked, this, &CFindReplaceDlg::replaceOne);
        connect(buttons->addButton("Replace &All", QDialogButtonBox::ActionRole),
                &QPushButton::clicked, this, &CFindReplaceDlg::replaceAll);
    }
    connect(buttons->addButton(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &QDialog::reject);

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(m_case);
    left->addWidget(m_word);
    left->addWidget(direction);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(buttons);
}

// Runs before every action, since the fields may have changed while the dialog stayed open. It
// also clears m_message, so a text there belongs to the latest action.
void CFindReplaceDlg::takeState()
{
    m_state.text = m_find->text().toStdString();
    if (m_with)
        m_state.replacement = m_with->text().toStdString();
    m_state.matchCase = m_case->isChecked();
    m_state.wholeWord = m_word->isChecked();
    // Replace searches downwards even when an earlier Find left Up checked.
    m_state.up = !m_replace && m_up->isChecked();
    m_message.clear();
}

void CFindReplaceDlg::notFound()
{
    m_message = "Cannot find the string '" + m_state.text + "'.";
    platform::ShowMessage(m_message, platform::Icon::Information, platform::Buttons::Ok);
}

void CFindReplaceDlg::findNext()
{
    takeState();
    if (!findInView(m_view, m_state, !m_state.up))
        notFound();
}

void CFindReplaceDlg::replaceOne()
{
    takeState();
    if (!replaceInView(m_view, m_state))
        notFound();
}

void CFindReplaceDlg::replaceAll()
{
    takeState();
    if (replaceAllInView(m_view, m_state) == 0)
        notFound();
}

int CFindReplaceDlg::DoModal()
{
    // No button accepts the dialog; it is closed through reject.
    return platform::execModal(*this, m_replace ? "ReplaceDlg" : "FindDlg");
}

} // namespace qm::editor
