#pragma once

#include "views/gen_reg_edit.h"
#include "views/model/trace_rec_model.h"
#include "views/reg_wnd.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <span>

class QCheckBox;

namespace qm::views {

// The trace window's edit: display-only, a double click asks for the entry's source line.
class TracRecEdit : public CGenRegEdit
{
    Q_OBJECT
public:
    explicit TracRecEdit(QWidget *parent = nullptr);
    TracRecModel &traceModel() { return static_cast<TracRecModel &>(model()); }

signals:
    /// The full code address of the entry double-clicked, when it holds one.
    void addressActivated(std::uint32_t address);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// "Trace Record": recent program-flow changes, newest first.
class TracRecWnd : public RegWnd
{
    Q_OBJECT
public:
    TracRecWnd(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    void ShowTraceBuffer(std::span<const std::uint8_t> raw, std::uint8_t configuration);
    void SetBanked(bool banked);
    bool IsBanked() const;
    void SetDerivative(std::uint8_t code);
    void SetRecordCount(int count);
    TracRecModel &model() const;
    TracRecEdit *traceEdit() const { return static_cast<TracRecEdit *>(m_edit); }
};

// "Trace Record Configuration": what the chip records, and a flush request.
class TracRecConfigDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TracRecConfigDlg(QWidget *parent = nullptr);

    /// Presets the boxes from a configuration byte.
    void setConfiguration(std::uint8_t configuration);
    /// The byte the boxes give (after OK).
    std::uint8_t configuration() const;
    bool flushRequested() const { return m_flush; }
    QCheckBox *box(std::uint8_t bit) const;

private:
    std::array<QCheckBox *, 6> m_boxes{};
    bool m_flush = false;
};

} // namespace qm::views
