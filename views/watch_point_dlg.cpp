/*
 * Edits a list of watchpoints through a working copy, m_form, and hands the result to the host.
 * User changes follow one round: readControls() copies the widgets into the form, a form method
 * alters it, and showForm() writes it back, so typing not yet applied survives a change of type or
 * base. The dialog only reads m_list. OK and Clear Matched go through apply(), which parses the
 * rows and asks the host to replace the list; Cancel just closes the dialog.
 */
#include "watch_point_dlg.h"

#include "platform/message_box.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qm::views {

namespace {

// Builds a titled box with two radio buttons, returns the first and hands back the second through
// secondButton. The ids become object names, which radio() searches: a firstId of 1438 names the
// buttons "1438" and "1439". Qt makes radio buttons with the same parent exclusive, so a box for
// each pair keeps the pairs independent.
QRadioButton *radioPair(QWidget *parent, QVBoxLayout *into, const QString &title,
                        const QString &first, const QString &second, int firstId,
                        QRadioButton *&secondButton)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    auto *a = new QRadioButton(first, box);
    auto *b = new QRadioButton(second, box);
    a->setObjectName(QString::number(firstId));
    b->setObjectName(QString::number(firstId + 1));
    layout->addWidget(a);
    layout->addWidget(b);
    into->addWidget(box);
    secondButton = b;
    return a;
}

} // namespace

CWatchPointDlg::CWatchPointDlg(const debug::WatchpointList &list,
                               debug::WatchpointDialogSettings &settings, WatchpointNames names,
                               WatchpointDialogHost &host, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_settings(settings)
    , m_host(host)
    , m_form(names)
{
    setWindowTitle(tr("Internal Watchpoints"));
    auto *top = new QVBoxLayout(this);
    auto *rowsBox = new QGroupBox(tr("Define the expression(s) to watch for"), this);
    auto *grid = new QGridLayout(rowsBox);
    const char *headings[] = {"SFR/RAM", "Address", "=/!=", "Value", "Bit Mask"};
    for (int c = 0; c < 5; ++c)
        grid->addWidget(new QLabel(tr(headings[c]), rowsBox), 0, c);
    for (int r = 0; r < WatchpointForm::Rows; ++r) {
        RowControls &row = m_rows[std::size_t(r)];
        row.type = new QComboBox(rowsBox);
        row.type->addItems({tr("SFR"), tr("RAM")});
        row.address = new QComboBox(rowsBox);
        row.address->setEditable(true);
        // The form keeps the list in order; the box never adds what is typed on its own.
        row.address->setInsertPolicy(QComboBox::NoInsert);
        row.compare = new QComboBox(rowsBox);
        row.compare->addItems({"=", "!="});
        row.value = new QLineEdit(rowsBox);
        row.mask = new QLineEdit(rowsBox);
        grid->addWidget(row.type, r + 1, 0);
        grid->addWidget(row.address, r + 1, 1);
        grid->addWidget(row.compare, r + 1, 2);
        grid->addWidget(row.value, r + 1, 3);
        grid->addWidget(row.mask, r + 1, 4);
        // activated is emitted for a choice by the user and not for setCurrentIndex(), so filling
        // the rows does not come back here. The row number is captured by value because r changes
        // with the loop.
        connect(row.type, &QComboBox::activated, this, [this, r](int type) {
            chooseType(r, type);
        });
    }
    top->addWidget(rowsBox);

    auto *radios = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    m_all = radioPair(this, left, tr("Watchpoint Configuration"), tr("Watch for all expressions"),
                      tr("Watch for any expression"), 1438, m_any);
    m_enabled = radioPair(this, left, tr("Internal Watchpoint Control"),
                          tr("Internal Watchpoints Enabled"), tr("Internal Watchpoints Disabled"),
                          1440, m_disabled);
    m_ramHex = radioPair(this, right, tr("Ram Address Base"), tr("Hex"), tr("Decimal"), 1414,
                         m_ramDecimal);
    m_valueHex = radioPair(this, right, tr("Value Base"), tr("Hex"), tr("Binary"), 1381,
                           m_valueBinary);
    m_maskHex = radioPair(this, right, tr("Mask Base"), tr("Hex"), tr("Binary"), 1383,
                          m_maskBinary);
    radios->addLayout(left);
    radios->addLayout(right);
    top->addLayout(radios);
    // clicked is used rather than toggled, since showForm() checks these buttons itself and would
    // otherwise start another base switch. The flag has two senses: true means hex for the RAM
    // base, but binary for the value and mask bases.
    connect(m_ramHex, &QRadioButton::clicked, this,
            [this] { switchBase(&WatchpointForm::setRamBase, true); });
    connect(m_ramDecimal, &QRadioButton::clicked, this,
            [this] { switchBase(&WatchpointForm::setRamBase, false); });
    connect(m_valueHex, &QRadioButton::clicked, this,
            [this] { switchBase(&WatchpointForm::setValueBase, false); });
    connect(m_valueBinary, &QRadioButton::clicked, this,
            [this] { switchBase(&WatchpointForm::setValueBase, true); });
    connect(m_maskHex, &QRadioButton::clicked, this,
            [this] { switchBase(&WatchpointForm::setMaskBase, false); });
    connect(m_maskBinary, &QRadioButton::clicked, this,
            [this] { switchBase(&WatchpointForm::setMaskBase, true); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Buttons with the action role emit neither accepted nor rejected, so they need their own
    // connections and do not close the dialog by themselves.
    m_clearAll = buttons->addButton(tr("Clear All"), QDialogButtonBox::ActionRole);
    m_clearMatched = buttons->addButton(tr("Clear Matched"), QDialogButtonBox::ActionRole);
    m_help = buttons->addButton(tr("Help"), QDialogButtonBox::HelpRole);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CWatchPointDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_clearAll, &QPushButton::clicked, this, &CWatchPointDlg::OnClearAll);
    connect(m_clearMatched, &QPushButton::clicked, this, &CWatchPointDlg::OnClearMatched);
    connect(m_help, &QPushButton::clicked, this,
            [this] { m_host.showHelpTopic("::/html\\watchpointhelp.htm"); });

    // The on/off state comes from the list itself, the other choices from the stored settings.
    m_form.setSettings(m_settings, m_list.enabled());
    m_form.load(m_list);
    showForm();
}

QRadioButton *CWatchPointDlg::radio(int id) const
{
    // Compares the object names set by radioPair(), so 1439 finds m_any and an id outside the five
    // pairs falls through to null.
    for (QRadioButton *b : {m_all, m_any, m_enabled, m_disabled, m_ramHex, m_ramDecimal,
                            m_valueHex, m_valueBinary, m_maskHex, m_maskBinary}) {
        if (b->objectName() == QString::number(id))
            return b;
    }
    return nullptr;
}

QPushButton *CWatchPointDlg::button(int id) const
{
    switch (id) {
    case 1017:
        return m_clearAll;
    case 1442:
        return m_clearMatched;
    case 1391:
        return m_help;
    default:
        return nullptr;
    }
}

// Copies the rows and the all/any and on/off choices into the form. The bases are not read here:
// switchBase() sets them after this copy, so the texts are taken while the form still holds the
// base they were typed in. The matched flag also stays as it was, as no control carries it back.
void CWatchPointDlg::readControls()
{
    for (int r = 0; r < WatchpointForm::Rows; ++r) {
        const RowControls &c = m_rows[std::size_t(r)];
        WatchpointRow &row = m_form.rows[std::size_t(r)];
        row.type = c.type->currentIndex();
        row.addresses.clear();
        for (int i = 0; i < c.address->count(); ++i)
            row.addresses.push_back(c.address->itemText(i).toStdString());
        // The index and the text are kept separately, because text typed into an editable box need
        // not belong to the selected entry.
        row.selected = c.address->currentIndex();
        // The edit field directly: the user's clipboard is theirs.
        row.addressText = c.address->currentText().toStdString();
        row.compare = c.compare->currentIndex();
        row.value = c.value->text().toStdString();
        row.mask = c.mask->text().toStdString();
    }
    m_form.all = m_all->isChecked();
    m_form.enabled = m_enabled->isChecked();
}

void CWatchPointDlg::showRow(int index)
{
    const RowControls &c = m_rows[std::size_t(index)];
    const WatchpointRow &row = m_form.rows[std::size_t(index)];
    // Clearing and refilling the boxes would emit change signals with half-filled contents; the
    // blockers hold them back until the function returns.
    const QSignalBlocker blockType(c.type), blockAddress(c.address), blockCompare(c.compare);
    c.type->setCurrentIndex(row.type);
    c.address->clear();
    for (const std::string &entry : row.addresses)
        c.address->addItem(QString::fromStdString(entry));
    c.address->setCurrentIndex(row.selected);
    // This has to follow setCurrentIndex(), which puts the selected entry into the edit field and
    // would overwrite the typed address.
    c.address->setEditText(QString::fromStdString(row.addressText));
    c.compare->setCurrentIndex(row.compare);
    c.value->setText(QString::fromStdString(row.value));
    c.mask->setText(QString::fromStdString(row.mask));
    // A value that matched at the last halt is drawn in red.
    QPalette palette = c.mask->palette();
    // The palette is copied from the mask field, which this code does not recolour, so a value
    // that is no longer matched loses its red.
    if (row.matched)
        palette.setColor(QPalette::Text, QColor(255, 0, 0));
    c.value->setPalette(palette);
}

void CWatchPointDlg::showForm()
{
    for (int r = 0; r < WatchpointForm::Rows; ++r)
        showRow(r);
    (m_form.all ? m_all : m_any)->setChecked(true);
    (m_form.enabled ? m_enabled : m_disabled)->setChecked(true);
    (m_form.ramHex ? m_ramHex : m_ramDecimal)->setChecked(true);
    (m_form.valueBinary ? m_valueBinary : m_valueHex)->setChecked(true);
    (m_form.maskBinary ? m_maskBinary : m_maskHex)->setChecked(true);
}

void CWatchPointDlg::chooseType(int index, int type)
{
    // Every row is redrawn below, so unsaved typing is collected first. The box has already
    // switched by now, which means the row holds the new type before setType() receives it.
    readControls();
    m_form.setType(index, type);
    showForm();
}

// Takes the form's setter as a member pointer so that the six base buttons share the same order of
// steps: collect, switch, show.
void CWatchPointDlg::switchBase(void (WatchpointForm::*set)(bool), bool on)
{
    readControls();
    (m_form.*set)(on);
    showForm();
}

bool CWatchPointDlg::apply()
{
    // Parsed before the list is touched, so a refused row loses nothing.
    const WatchpointForm::Parsed parsed = m_form.parse();
    // A refused row ends the attempt here, before the host and the stored settings are reached.
    if (!parsed.error.empty()) {
        showForm();
        platform::ShowMessage(parsed.error, platform::Icon::Warning);
        return false;
    }
    // Asked when there is something to enable. Any answer but Yes still stores the watchpoints,
    // switched off.
    if (!parsed.requests.empty() && !m_form.enabled
        && platform::AskQuestion("Watchpoints have been defined, but are not enabled!\nDo you "
                                 "want to enable them now?",
                                 platform::Buttons::YesNo)
               == platform::Answer::Yes)
        m_form.enabled = true;
    // The host gets the full set of requests, not a difference, so an empty set means an empty
    // list.
    m_host.replaceWatchpoints(parsed.requests, m_form.enabled);
    // The caller's settings are written here alone, so base and all/any choices are lost on Cancel
    // unless Clear Matched stored them earlier.
    m_settings = m_form.settings();
    return true;
}

void CWatchPointDlg::accept()
{
    readControls();
    // A refused row keeps the dialog open with what was typed.
    if (apply())
        QDialog::accept();
}

void CWatchPointDlg::OnClearAll()
{
    readControls();
    // Empties the form but not the list: the watchpoints stay in force until OK, and Cancel keeps
    // them.
    m_form.clearAll();
    showForm();
}

// Unlike Clear All this takes effect at once, and a later Cancel does not bring the rows back. If
// the second of four rows matched, the first, third and fourth are applied and then shown as the
// first three.
void CWatchPointDlg::OnClearMatched()
{
    readControls();
    if (!m_form.anyMatched())
        return;
    for (int r = 0; r < WatchpointForm::Rows; ++r) {
        if (m_form.rows[std::size_t(r)].matched)
            m_form.clearRow(r);
    }
    // After a refusal the matched rows are already blank in the form, but the list still holds
    // them.
    if (!apply())
        return;
    // The remaining expressions move up.
    m_form.clearAll();
    m_form.loaded = 0;
    // m_list is a reference to the opener's list, so this reads what the host has just put there.
    m_form.load(m_list);
    showForm();
}

} // namespace qm::views
