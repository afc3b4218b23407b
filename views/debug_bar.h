#pragma once

#include <QDockWidget>

class QLabel;

namespace qm::views {

// A docking window on target state. The windows are members of the main frame for its whole
// life: they are shown and hidden, never re-created.
class DebugBar : public QDockWidget
{
    Q_OBJECT
public:
    DebugBar(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    int barId() const { return m_barId; }
    // Width or height the bar asks for when docked.
    int preferredSize() const { return m_size; }
    /// While the target runs the windows are read-only: edits show '?' and take no typing.
    void SetReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void SetDockable(bool dockable);
    bool isDockable() const { return m_dockable; }
    /// Shown docked in a full area, the bar joins a tab group there rather than push the main
    /// window past its screen.
    void setVisible(bool visible) override;

protected:
    // Shown until the window's contents can be read from a halted target.
    QLabel *placeholder() const { return m_placeholder; }
    /// The window's edit takes the flag.
    virtual void readOnlyChanged(bool readOnly) {}

private:
    int m_barId;
    int m_size;
    bool m_readOnly = false;
    bool m_dockable = false;
    QLabel *m_placeholder;
};

} // namespace qm::views
