#pragma once

#include "views/model/watchpoint_form.h"

#include <QDialog>

#include <array>
#include <span>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qm::views {

// What the watchpoint dialog asks of its opener: the list it shows is read-only to it.
class WatchpointDialogHost
{
public:
    virtual ~WatchpointDialogHost() = default;
    virtual void showHelpTopic(const std::string &topic) = 0;
    /// OK, Clear Matched: the shown list becomes `requests`, on or off as `enabled` says.
    virtual void replaceWatchpoints(std::span<const debug::WatchpointRequest> requests,
                                    bool enabled) = 0;
};

// "Internal Watchpoints" (dialog 183): up to four comparisons of an SFR or data byte, the
// all/any choice and the on/off switch. OK rebuilds the list; Cancel leaves it as it was.
class CWatchPointDlg : public QDialog
{
    Q_OBJECT
public:
    CWatchPointDlg(const debug::WatchpointList &list, debug::WatchpointDialogSettings &settings,
                   WatchpointNames names, WatchpointDialogHost &host, QWidget *parent = nullptr);

    struct RowControls
    {
        QComboBox *type = nullptr;
        QComboBox *address = nullptr;
        QComboBox *compare = nullptr;
        QLineEdit *value = nullptr;
        QLineEdit *mask = nullptr;
    };
    const RowControls &row(int index) const { return m_rows[std::size_t(index)]; }
    /// The radio buttons and push buttons by their dialog ids (1438-1441, 1414/1415,
    /// 1381-1384; 1017 Clear All, 1442 Clear Matched, 1391 Help); null for others.
    QRadioButton *radio(int id) const;
    QPushButton *button(int id) const;
    const WatchpointForm &form() const { return m_form; }

    void accept() override;
    void OnClearAll();
    void OnClearMatched();

private:
    void readControls();
    void showForm();
    void showRow(int index);
    void chooseType(int index, int type);
    void switchBase(void (WatchpointForm::*set)(bool), bool on);
    /// The list rebuilt from the rows and the settings stored; false, with nothing changed,
    /// when a row is refused.
    bool apply();

    const debug::WatchpointList &m_list;
    debug::WatchpointDialogSettings &m_settings;
    WatchpointDialogHost &m_host;
    WatchpointForm m_form;
    std::array<RowControls, WatchpointForm::Rows> m_rows;
    QRadioButton *m_all, *m_any, *m_enabled, *m_disabled;
    QRadioButton *m_ramHex, *m_ramDecimal, *m_valueHex, *m_valueBinary, *m_maskHex, *m_maskBinary;
    QPushButton *m_clearAll, *m_clearMatched, *m_help;
};

} // namespace qm::views
