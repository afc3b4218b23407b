/*
 * Builds the breakpoint list dialog and the small address dialog its Add button opens. Neither
 * changes breakpoints itself: the buttons call the host, and the list is then rebuilt from the
 * host's records. The list's cells also serve as data, since the selected address and the
 * double-clicked line and file are read back from their text. Formatting, parsing and the button
 * rules come from the model class.
 */
#include "breakpoint_dialog.h"

#include "platform/gui/modal_dialog.h"
#include "views/breakpoint_dialog_model.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm::views {

using Model = BreakpointDialogModel;

CAddBreakPoint::CAddBreakPoint(BreakpointDialogHost &host, QWidget *parent)
    : QDialog(parent)
    , m_host(host)
    , m_edit(new QLineEdit(this))
    , m_hex(new QRadioButton("Hex", this))
    , m_decimal(new QRadioButton("Decimal", this))
{
    setWindowTitle("Breakpoint Address");
    m_edit->setObjectName("1123");
    m_edit->setMaxLength(7);
    m_hex->setObjectName("1124");
    m_decimal->setObjectName("1125");
    // Checked before the signals are connected, so the initial choice runs no conversion; it
    // agrees with m_wasHex, which starts true.
    m_hex->setChecked(true);
    const auto convert = [this](bool toDecimal) {
        // m_wasHex tells which base the text is written in now. Asking for that base again must do
        // nothing: "31", already converted to decimal, would be read as hex once more and become
        // "49".
        if (m_wasHex == !toDecimal)
            return;
        m_wasHex = !toDecimal;
        if (!m_edit->text().isEmpty())
            m_edit->setText(QString::fromStdString(
                Model::convertBase(m_edit->text().toStdString(), toDecimal)));
    };
    // A switch toggles both radio buttons, one off and one on; reacting only to the one going on
    // converts the text once.
    connect(m_decimal, &QRadioButton::toggled, this, [convert](bool on) {
        if (on)
            convert(true);
    });
    connect(m_hex, &QRadioButton::toggled, this, [convert](bool on) {
        if (on)
            convert(false);
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    auto *radios = new QHBoxLayout;
    radios->addWidget(m_hex);
    radios->addWidget(m_decimal);
    layout->addLayout(radios);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddBreakPoint::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CAddBreakPoint::accept()
{
    // A text that is no address in the chosen base sets nothing.
    if (const auto a = Model::parseAddress(m_edit->text().toStdString(), m_hex->isChecked()))
        m_host.toggleBreakpointInActiveView(*a);
    // Closes the dialog even when the text was rejected, so the user gets no second try in the
    // same dialog.
    QDialog::accept();
}

CBreakpointDlg::CBreakpointDlg(BreakpointDialogHost &host, QWidget *parent)
    : QDialog(parent)
    , m_host(host)
    , m_list(new QTreeWidget(this))
    , m_add(new QPushButton("Add", this))
    , m_remove(new QPushButton("Remove", this))
    , m_removeAll(new QPushButton("Remove All", this))
    , m_enable(new QPushButton("Enable", this))
    , m_disable(new QPushButton("Disable", this))
    , m_disableAll(new QPushButton("Disable All", this))
{
    setWindowTitle("Breakpoints");
    m_list->setObjectName("1115");
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({"Address", "Line", "File Name"});
    const QFontMetrics fm(font());
    m_list->setColumnWidth(0, fm.horizontalAdvance("Address_____"));
    m_list->setColumnWidth(1, fm.horizontalAdvance("#####"));
    m_list->headerItem()->setTextAlignment(1, Qt::AlignHCenter);
    const std::pair<QPushButton *, int> ids[] = {{m_add, 1013},    {m_remove, 1113},
                                                  {m_removeAll, 1114}, {m_enable, 1118},
                                                  {m_disable, 1117}, {m_disableAll, 1119}};
    auto *buttons = new QVBoxLayout;
    for (const auto &[b, id] : ids) {
        // The number becomes the object name, which is what button() searches for.
        b->setObjectName(QString::number(id));
        buttons->addWidget(b);
    }
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    // Wraps a button's action so that the list is rebuilt as soon as it returns. For Add that is
    // after the modal dialog closes, whether by OK or Cancel.
    const auto after = [this](auto action) {
        return [this, action] {
            action();
            refill();
        };
    };
    connect(m_add, &QPushButton::clicked, this, after([this] {
        CAddBreakPoint dialog(m_host, this);
        platform::execModal(dialog, "CAddBreakPoint");
    }));
    connect(m_remove, &QPushButton::clicked, this,
            after([this] { m_host.toggleBreakpointInActiveView(selectedAddress()); }));
    connect(m_removeAll, &QPushButton::clicked, this,
            after([this] { m_host.removeAllBreakpoints(); }));
    connect(m_enable, &QPushButton::clicked, this,
            after([this] { m_host.setBreakpointEnabled(selectedAddress(), true); }));
    connect(m_disable, &QPushButton::clicked, this,
            after([this] { m_host.setBreakpointEnabled(selectedAddress(), false); }));
    connect(m_disableAll, &QPushButton::clicked, this,
            after([this] { m_host.toggleAllBreakpointsEnabled(); }));
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CBreakpointDlg::updateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { activateItem(m_list->indexOfTopLevelItem(item)); });
    refill();
}

QPushButton *CBreakpointDlg::button(int id) const
{
    // Null when no push button of the dialog carries that number as its name.
    return findChild<QPushButton *>(QString::number(id));
}

void CBreakpointDlg::refill()
{
    // Clearing also drops the selection, so after each button action a row must be selected again
    // before Remove, Enable or Disable is available.
    m_list->clear();
    if (const debug::CBPIF *bp = m_host.breakpoints()) {
        for (const Model::Row &row : Model::rows(*bp)) {
            auto *item = new QTreeWidgetItem(m_list, {QString::fromStdString(row.addressText),
                                                      QString::fromStdString(row.lineText),
                                                      QString::fromStdString(row.fileText)});
            item->setTextAlignment(1, Qt::AlignHCenter);
        }
    }
    // Called directly because the list can go from empty to filled, or back, without a selection
    // change to signal it.
    updateButtons();
}

void CBreakpointDlg::updateButtons()
{
    // A tree widget can have a current item that is not selected, so both are asked before the
    // single-row buttons are enabled.
    const Model::Buttons b = Model::buttons(m_list->currentItem() != nullptr
                                                && !m_list->selectedItems().isEmpty(),
                                            m_list->topLevelItemCount() == 0);
    m_remove->setEnabled(b.remove);
    m_enable->setEnabled(b.enable);
    m_disable->setEnabled(b.disable);
    m_removeAll->setEnabled(b.removeAll);
    m_disableAll->setEnabled(b.disableAll);
}

uint32_t CBreakpointDlg::selectedAddress() const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        return 0;
    // Reads the address back from the cell: "0x0001a3" gives 0x1a3. No current item also yields 0,
    // so callers rely on the buttons being disabled without a selection.
    return Model::parseAddress(item->text(0).toStdString(), true).value_or(0);
}

void CBreakpointDlg::activateItem(int row)
{
    const QTreeWidgetItem *item = m_list->topLevelItem(row);
    // A row outside the list, including the -1 of an unknown item, gives null and leaves the
    // dialog open.
    if (!item)
        return;
    const QString file = item->text(2);
    m_host.goToFileLine(item->text(1).toInt(), file == "??????" ? std::string()
                                                                  : file.toStdString());
    QDialog::accept();
}

} // namespace qm::views
