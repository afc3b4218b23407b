#pragma once

#include "app/cool_ex_rules.h"

#include <QDialog>
#include <QList>

#include <cstdint>

class QAbstractButton;
class QMainWindow;
class QToolBar;
class QCheckBox;
class QRadioButton;

namespace qm::app {

// "Extended Styles": the look of tool bars and control bars. The three words belong to the
// caller; they change only when the dialog ends with OK.
class CCoolExDlg : public QDialog
{
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    CCoolExDlg(std::uint32_t *layout, std::uint32_t *toolBar, std::uint32_t *controlBar,
               QWidget *parent = nullptr);
    /// 1 (OK) after the words were updated, 2 (Cancel) otherwise.
    int DoModal();

    const CoolExState &state() const { return m_state; }

    void accept() override;

private:
    void readBack();
    void showState(const CoolExState &s);
    void onClick(QAbstractButton *button, void (*rule)(CoolExState &));

    std::uint32_t *m_layout;
    std::uint32_t *m_toolBar;
    std::uint32_t *m_controlBar;
    CoolExState m_state;

    QRadioButton *m_toolCool = nullptr;
    QRadioButton *m_toolTraditional = nullptr;
    QCheckBox *m_toolBorders = nullptr;
    QCheckBox *m_toolGripper = nullptr;
    QCheckBox *m_toolClose = nullptr;
    QCheckBox *m_fixedSize = nullptr;
    QRadioButton *m_barCool = nullptr;
    QRadioButton *m_barTraditional = nullptr;
    QCheckBox *m_barBorders = nullptr;
    QCheckBox *m_barGripper = nullptr;
    QCheckBox *m_barClose = nullptr;
    QCheckBox *m_barExpand = nullptr;
};

/// A tool bar's or docking bar's look word: the one last applied, else the look it starts with.
std::uint32_t barStyle(const QWidget *bar);
/// Gives a tool bar or docking bar the look of `style`.
void applyBarStyle(QWidget *bar, std::uint32_t style);

// Runs the dialog over the look of `frame`'s tool bars and docking bars and applies the words
// it ends with.
void editBarStyles(QMainWindow &frame, const QList<QToolBar *> &toolBars);

} // namespace qm::app
