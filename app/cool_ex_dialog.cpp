/*
 * Lets the user edit the style words of tool bars and docking bars and carries those words to and
 * from the Qt widgets. editBarStyles merges the words of the bars into one word per kind, the
 * dialog turns them into a CoolExState and shows it, and a click runs one of the rules on that
 * state. OK writes the state back into the words, which editBarStyles then puts on each bar. A
 * bar's word lives in its "qmStyle" property, which keeps the bits that have no Qt setting of
 * their own.
 */
#include "cool_ex_dialog.h"

#include "platform/gui/modal_dialog.h"
#include "platform/qm_assert.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace qm::app {

// The group box passed as parent owns the check box; the layout just places it.
static QCheckBox *checkBox(QWidget *parent, QLayout *layout, const QString &text, const char *name)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
}

// Radio buttons with the same parent exclude each other in Qt, so giving each pair its own group
// box keeps the tool-bar choice independent of the control-bar choice.
static QRadioButton *radio(QWidget *parent, QLayout *layout, const QString &text, const char *name)
{
    auto *button = new QRadioButton(text, parent);
    button->setObjectName(name);
    layout->addWidget(button);
    return button;
}

// The three pointers are kept and written again in accept(), so the words must outlive the dialog.
CCoolExDlg::CCoolExDlg(std::uint32_t *layout, std::uint32_t *toolBar, std::uint32_t *controlBar,
                       QWidget *parent)
    : QDialog(parent), m_layout(layout), m_toolBar(toolBar), m_controlBar(controlBar)
{
    QM_ASSERT(layout && toolBar && controlBar, return);
    setWindowTitle(tr("Extended Styles"));
    auto *top = new QVBoxLayout(this);

    auto *tools = new QGroupBox(tr("Toolbars"), this);
    auto *toolsLayout = new QVBoxLayout(tools);
    m_toolCool = radio(tools, toolsLayout, tr("Cool Look"), "toolCoolLook");
    m_toolTraditional = radio(tools, toolsLayout, tr("Traditional"), "toolTraditional");
    m_toolBorders = checkBox(tools, toolsLayout, tr("Cool Borders"), "toolCoolBorders");
    m_toolGripper = checkBox(tools, toolsLayout, tr("Gripper"), "toolGripper");
    m_toolClose = checkBox(tools, toolsLayout, tr("Gripper Close Button"), "toolGripperClose");
    m_fixedSize = checkBox(tools, toolsLayout, tr("Fixed Toolbar Size"), "fixedToolbarSize");
    top->addWidget(tools);

    auto *bars = new QGroupBox(tr("Control Bars"), this);
    auto *barsLayout = new QVBoxLayout(bars);
    m_barCool = radio(bars, barsLayout, tr("Cool Look"), "barCoolLook");
    m_barTraditional = radio(bars, barsLayout, tr("Traditional"), "barTraditional");
    m_barBorders = checkBox(bars, barsLayout, tr("Cool Borders"), "barCoolBorders");
    m_barGripper = checkBox(bars, barsLayout, tr("Gripper"), "barGripper");
    m_barClose = checkBox(bars, barsLayout, tr("Gripper Close Button"), "barGripperClose");
    m_barExpand = checkBox(bars, barsLayout, tr("Gripper Expand Button"), "barGripperExpand");
    top->addWidget(bars);

    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    ok->setDefault(true);
    buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);

    // From here on m_state is the working copy; the words are not read again before OK.
    m_state = initialCoolExState(*m_layout, *m_toolBar, *m_controlBar);
    showState(m_state);

    // Only controls that enable or disable others get a rule. The close, expand and fixed-size
    // boxes govern nothing, so their ticks are picked up by the next readBack().
    onClick(m_toolCool, [](CoolExState &s) { clickToolCoolLook(s, true); });
    onClick(m_toolTraditional, [](CoolExState &s) { clickToolCoolLook(s, false); });
    onClick(m_toolBorders, clickToolBorders);
    onClick(m_toolGripper, clickToolGripper);
    onClick(m_barCool, [](CoolExState &s) { clickBarCoolLook(s, true); });
    onClick(m_barTraditional, [](CoolExState &s) { clickBarCoolLook(s, false); });
    onClick(m_barBorders, clickBarBorders);
    onClick(m_barGripper, clickBarGripper);
}

// When clicked arrives the button already has its new check state, so reading back first lets the
// rule see it. showState() cannot start this again: Qt emits clicked for user clicks, not for
// setChecked().
void CCoolExDlg::onClick(QAbstractButton *button, void (*rule)(CoolExState &))
{
    connect(button, &QAbstractButton::clicked, this, [this, rule] {
        readBack();
        rule(m_state);
        showState(m_state);
    });
}

// Takes the check states alone. The enabled flags belong to the rules, and each Traditional radio
// is the opposite of its Cool Look partner.
void CCoolExDlg::readBack()
{
    m_state.toolCool = m_toolCool->isChecked();
    m_state.toolBorders.checked = m_toolBorders->isChecked();
    m_state.toolGripper.checked = m_toolGripper->isChecked();
    m_state.toolClose.checked = m_toolClose->isChecked();
    m_state.fixedSize.checked = m_fixedSize->isChecked();
    m_state.barCool = m_barCool->isChecked();
    m_state.barBorders.checked = m_barBorders->isChecked();
    m_state.barGripper.checked = m_barGripper->isChecked();
    m_state.barClose.checked = m_barClose->isChecked();
    m_state.barExpand.checked = m_barExpand->isChecked();
}

// Sets both radios of a pair because Qt does not let the checked button of an exclusive pair be
// unchecked directly; checking its partner does that.
void CCoolExDlg::showState(const CoolExState &s)
{
    m_toolCool->setChecked(s.toolCool);
    m_toolTraditional->setChecked(!s.toolCool);
    m_barCool->setChecked(s.barCool);
    m_barTraditional->setChecked(!s.barCool);
    const std::pair<QCheckBox *, const CheckState *> boxes[] = {
        {m_toolBorders, &s.toolBorders}, {m_toolGripper, &s.toolGripper},
        {m_toolClose, &s.toolClose},     {m_fixedSize, &s.fixedSize},
        {m_barBorders, &s.barBorders},   {m_barGripper, &s.barGripper},
        {m_barClose, &s.barClose},       {m_barExpand, &s.barExpand},
    };
    // Tick and enabling are set independently, so a disabled box can still show its tick.
    for (const auto &[box, state] : boxes) {
        box->setChecked(state->checked);
        box->setEnabled(state->enabled);
    }
}

// Reads back once more for the boxes without a click rule, and fills the words before the modal
// loop ends, so they are ready when DoModal() returns. Cancel goes through reject() and leaves
// them alone.
void CCoolExDlg::accept()
{
    readBack();
    applyCoolExState(m_state, *m_layout, *m_toolBar, *m_controlBar);
    QDialog::accept();
}

int CCoolExDlg::DoModal()
{
    return platform::execModal(*this, "CoolExDlg") == QDialog::Accepted ? kOk : kCancel;
}

// Movability is the one style bit Qt can express here; storing the whole word lets barStyle()
// return the others too.
static void applyToolBarStyle(QToolBar *bar, uint32_t style)
{
    bar->setMovable(style & cool_ex::kGripper);
    bar->setProperty("qmStyle", style);
}

// Builds the feature set from nothing, so a feature whose bit is clear is taken away: 0x600 gives
// a bar that moves and closes but does not float.
static void applyControlBarStyle(QDockWidget *bar, uint32_t style)
{
    QDockWidget::DockWidgetFeatures features;
    if (style & cool_ex::kGripper)
        features |= QDockWidget::DockWidgetMovable;
    if (style & cool_ex::kGripperClose)
        features |= QDockWidget::DockWidgetClosable;
    if (style & cool_ex::kGripperExpand)
        features |= QDockWidget::DockWidgetFloatable;
    bar->setFeatures(features);
    bar->setProperty("qmStyle", style);
}

// A bar's look word; bars start with the cool look (borders and gripper), docking bars with
// every look bit.
static uint32_t styleOf(const QWidget *bar, uint32_t initial)
{
    // The property is invalid until a style is first applied. A stored 0 is valid, so a bar
    // stripped of its looks is not taken for one never styled.
    const QVariant v = bar->property("qmStyle");
    return v.isValid() ? v.toUInt() : initial;
}

constexpr uint32_t ToolBarInitial = cool_ex::kCoolBorders | cool_ex::kGripper;

uint32_t barStyle(const QWidget *bar)
{
    return styleOf(bar, qobject_cast<const QToolBar *>(bar) ? ToolBarInitial
                                                             : cool_ex::kAllStyles);
}

// Widgets of other kinds are left unchanged and get no property.
void applyBarStyle(QWidget *bar, uint32_t style)
{
    if (auto *tool = qobject_cast<QToolBar *>(bar))
        applyToolBarStyle(tool, style);
    else if (auto *dock = qobject_cast<QDockWidget *>(bar))
        applyControlBarStyle(dock, style);
}

// One dialog serves all bars, so it opens on the union of their bits and OK levels them: with tool
// bars at 0x300 and 0, it opens on 0x300 and both end with that if nothing is changed.
void editBarStyles(QMainWindow &frame, const QList<QToolBar *> &toolBars)
{
    uint32_t layout = 0, toolWord = 0, controlWord = 0;
    for (QToolBar *bar : toolBars) {
        const uint32_t style = styleOf(bar, ToolBarInitial);
        toolWord |= style & cool_ex::kAllStyles;
        // The fixed-size bit is stored in each tool bar's word but edited through the layout word,
        // so it is split off here and merged again below.
        layout |= style & cool_ex::kFixedSize;
    }
    const QList<QDockWidget *> docks = frame.findChildren<QDockWidget *>();
    for (QDockWidget *dock : docks)
        controlWord |= styleOf(dock, cool_ex::kAllStyles) & cool_ex::kAllStyles;
    CCoolExDlg dialog(&layout, &toolWord, &controlWord, &frame);
    if (dialog.DoModal() != CCoolExDlg::kOk)
        return;
    for (QToolBar *bar : toolBars) {
        const uint32_t style = styleOf(bar, ToolBarInitial);
        // Bits outside the dialog's reach survive. For example 0x303, with the gripper and fixed
        // size unticked, keeps 0x1, takes 0x100 from the tool word and becomes 0x101.
        applyToolBarStyle(bar,
                          (style & ~(cool_ex::kAllStyles | cool_ex::kFixedSize))
                              | (toolWord & cool_ex::kAllStyles) | (layout & cool_ex::kFixedSize));
    }
    for (QDockWidget *dock : docks) {
        const uint32_t style = styleOf(dock, cool_ex::kAllStyles);
        applyControlBarStyle(dock,
                             (style & ~cool_ex::kAllStyles) | (controlWord & cool_ex::kAllStyles));
    }
}

} // namespace qm::app
