#pragma once

#include "views/model/can_reg_model.h"
#include "views/reg_wnd.h"

#include <QDialog>

class QCheckBox;

namespace qm::views {

// "CAN0": the CAN controller's SFRs and register-file words.
class CANRegWnd : public RegWnd
{
    Q_OBJECT
public:
    CANRegWnd(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    void ShowRegister(const std::string &label, bool show);
    void SetRegisterPage(const std::string &label, int page);
    void CollectSfrPages();
    void SetValues(const CanRegisterSnapshot &snapshot, int page);
    RegisterField *GetByteRegister(std::uint32_t pendingBit);
    RegisterField *GetWordRegister(std::uint32_t pendingBit);
    CanRegModel &model() const;
};

// "CAN0 Message Registers": the 32 message objects and interface sets IF1 and IF2.
class CANMsgRegWnd : public RegWnd
{
    Q_OBJECT
public:
    CANMsgRegWnd(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    void SetValues(const CanMsgRegModel::Rows &rows);
    std::uint16_t TakeEditedValue(int id);
    bool IsRowModified(int row) const;
    CanMsgRegModel &model() const;
};

// "NOTE!": why a message object may show zeros.
class CCANMsgValidBitDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CCANMsgValidBitDlg(QWidget *parent = nullptr);
    /// "Do not show this message again." after OK.
    bool doNotShowAgain() const;
    QCheckBox *checkBox() const { return m_check; }

private:
    QCheckBox *m_check;
};

} // namespace qm::views
