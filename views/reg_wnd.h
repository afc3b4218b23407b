#pragma once

#include "views/debug_bar.h"

namespace qm::views {

class CGenRegEdit;

// A register window: a docking bar whose whole inside is one register edit.
class RegWnd : public DebugBar
{
    Q_OBJECT
public:
    /// Takes ownership of `edit`, which carries `controlId` as its object name.
    RegWnd(int barId, const QString &caption, int size, CGenRegEdit *edit,
           const char *controlId, QWidget *parent = nullptr);

    void SetFont(const QFont &font);
    /// The fields laid out again over the edit's rectangle; clears the layout flag.
    void RecalcLayout();
    void SetLayoutFlag(bool flag) { m_layoutFlag = flag; }
    bool layoutFlag() const { return m_layoutFlag; }
    CGenRegEdit *edit() const { return m_edit; }

protected:
    void readOnlyChanged(bool readOnly) override;
    void resizeEvent(QResizeEvent *event) override;

    CGenRegEdit *m_edit;

private:
    bool m_layoutFlag = false;
};

} // namespace qm::views
