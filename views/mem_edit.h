#pragma once

#include "views/mask_edit.h"
#include "views/model/mem_grid_model.h"

namespace qm::views {

// The hexadecimal grid of a memory window. Its scroll bar spans the window's addresses
// (0 .. end - 1, a page being the visible cells); the text is rebuilt from the page cache at
// every move. The view follows the thumb when it is released.
class CMemEdit : public CMaskEdit
{
    Q_OBJECT
public:
    explicit CMemEdit(QWidget *parent = nullptr);

    MemGridModel &model() { return static_cast<MemGridModel &>(buffer()); }
    const MemGridModel &model() const { return static_cast<const MemGridModel &>(buffer()); }

    int firstLine() const override { return 0; }
    /// A few rows however tightly the grid's window is docked among others.
    QSize minimumSizeHint() const override;
    void syncView() override;
    /// Lays the grid out for the viewport's size and reads the visible memory (a hidden grid
    /// at its first show).
    void SetLayoutRect();
    GoToResult GoToAddress(std::uint32_t address);
    void SetShowAscii(bool show, bool rebuildNow);
    void setReadOnly(bool readOnly);
    /// One past the last cell address, from the device set-up.
    void SetEndAddress(std::uint32_t end);
    void InvalidateCache() { model().InvalidateCache(); }
    void SetWindowId(int id) { m_windowId = id; }
    int windowId() const { return m_windowId; }
    /// Commands 32990 "Make window dockable" and 32989 "Undock the window" of the grid.
    void OnMakeDockable() { emit dockOrFloatRequested(m_windowId, true); }
    void OnUndock() { emit dockOrFloatRequested(m_windowId, false); }
    std::uint32_t GetFirstVisibleAddress() const { return model().GetFirstVisibleAddress(); }
    std::uint32_t GetLastVisibleAddress() const { return model().GetLastVisibleAddress(); }

signals:
    void topAddressChanged(quint32 address);
    /// For the frame's DockOrFloatViewer: the window's bar id, docked or floating.
    void dockOrFloatRequested(int windowId, bool dock);

protected:
    CMemEdit(std::unique_ptr<MemGridModel> gridModel, QWidget *parent);
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void clickAt(const QPoint &point) override;
    void layOut() override;

private:
    void onScrollAction(int action);
    int m_windowId = 0;
    void onThumbReleased();
};

} // namespace qm::views
