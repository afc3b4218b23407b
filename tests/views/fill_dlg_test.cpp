/*
 * Drives the memory fill dialog through its controls, found by their numeric ids, and checks what
 * it shows and what it asks of the filler. FillDialog opens the dialog on the range 0 to FF, and
 * RecordingFiller keeps the resulting calls in order. File dialogs and message boxes are answered
 * by scripts, which have to be set up before the click that opens them. The remembered browse
 * folder is static and so carries over from one test to the next.
 */
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "views/fill_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace qm::views;
using qm::platform::FileDialogKind;

namespace {

// All three calls go into one list, so a test can compare their order as well as their arguments.
// Numbers are written in decimal, whatever radix the dialog shows.
class RecordingFiller : public MemoryFiller
{
public:
    void FillMemory(int kind, std::uint32_t start, std::uint32_t end,
                    std::uint32_t value) override
    {
        calls.push_back("fill " + std::to_string(kind) + " " + std::to_string(start) + " "
                        + std::to_string(end) + " " + std::to_string(value));
    }
    void OpenResultsLog(const std::string &path) override { calls.push_back("open " + path); }
    void CloseResultsLog() override { calls.push_back("close"); }

    std::vector<std::string> calls;
};

// Looks a control up by object name and type. A control of another type under the same id counts
// as not found, and the failure names the id.
template<typename W>
W *control(QDialog &dialog, const char *id)
{
    W *w = dialog.findChild<W *>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
}

struct FillDialog
{
    FillDialog()
        : dialog(filler, device)
    {
        dialog.SetAddressRange(FillRam, 0, 0xFF);
        dialog.show();
    }
    QLineEdit *edit(const char *id) { return control<QLineEdit>(dialog, id); }
    QRadioButton *radio(const char *id) { return control<QRadioButton>(dialog, id); }
    void fill() { control<QPushButton>(dialog, "1")->click(); }

    // The filler and the device come before the dialog because it is constructed from them and
    // must be destroyed first.
    RecordingFiller filler;
    qm::devices::TargetDeviceRecord device{};
    CFillDlg dialog;
};

TEST(CFillDlg, StartsOnFfWithTheRangeInHex)
{
    FillDialog d;
    EXPECT_EQ(d.dialog.windowTitle(), "RAM Memory Fill");
    EXPECT_EQ(d.edit("1170")->text(), "0");
    EXPECT_EQ(d.edit("1171")->text(), "FF");
    EXPECT_TRUE(d.radio("1172")->isChecked());
    EXPECT_TRUE(d.radio("1176")->isChecked());
    for (const char *id : {"1175", "1182"})
        EXPECT_FALSE(d.edit(id)->isEnabled()) << id;
    EXPECT_FALSE(d.radio("1178")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(d.dialog, "1105")->isEnabled());

    // This choice opens the byte edit and its radix buttons. Leaving it for another one disables
    // the edit and also empties it.
    d.radio("1174")->click();
    EXPECT_TRUE(d.edit("1175")->isEnabled());
    EXPECT_TRUE(d.radio("1178")->isEnabled());
    d.edit("1175")->setText("a5");
    d.radio("1173")->click();
    EXPECT_FALSE(d.edit("1175")->isEnabled());
    EXPECT_EQ(d.edit("1175")->text(), "");
}

TEST(CFillDlg, RadixSwitchesConvertOnce)
{
    FillDialog d;
    d.radio("1177")->click();
    // Clicking a radio button that is already checked still emits clicked. A second conversion
    // would read 255 as hex and show 597.
    d.radio("1177")->click();
    EXPECT_EQ(d.edit("1171")->text(), "255");
    d.radio("1176")->click();
    EXPECT_EQ(d.edit("1171")->text(), "FF");
    d.radio("1174")->click();
    d.edit("1175")->setText("7f");
    d.radio("1178")->click();
    // The byte edit has the same rule: 127 read again as hex would become 295.
    d.radio("1178")->click();
    EXPECT_EQ(d.edit("1175")->text(), "127");
}

TEST(CFillDlg, FillsAroundTheResultsLogChosenWithBrowse)
{
    FillDialog d;
    qm::test::ScriptedFileDialog files;
    files.choose(FileDialogKind::Open, "/tmp/logs/fill.txt");
    // Browse is disabled until the log box is checked, and click() does nothing on a disabled
    // button, so this has to come first.
    control<QCheckBox>(d.dialog, "1131")->click();
    control<QPushButton>(d.dialog, "1105")->click();
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].caption, "Results Log Filename...");
    EXPECT_EQ(d.edit("1182")->text(), "/tmp/logs/fill.txt");
    EXPECT_EQ(CFillDlg::rememberedFolder(), "/tmp/logs");

    // The address radix is still hex, so 10 and 20 reach the filler as 16 and 32. The value 255 is
    // the FF choice the dialog starts on.
    d.edit("1170")->setText("10");
    d.edit("1171")->setText("20");
    d.fill();
    EXPECT_EQ(d.filler.calls, (std::vector<std::string>{"open /tmp/logs/fill.txt",
                                                        "fill 61875 16 32 255", "close"}));
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
}

// Sound: Browse starts in the dialog's own remembered folder, or while it has none in the
// frame's folder of the log's kind, and gives its choice back. Faulty: it started in an empty
// folder.
TEST(CFillDlg, BrowseStartsInARememberedFolder)
{
    // Another test may have left its folder here, and then the frame's folder would not be used.
    CFillDlg::rememberedFolder().clear();
    FillDialog d;
    d.dialog.setFrameFolder("/work/downloads");
    qm::test::ScriptedFileDialog files;
    // The answers are used in the order they are queued. The first choice moves the remembered
    // folder to /tmp/logs, where the second Browse must then start.
    files.choose(FileDialogKind::Open, "/tmp/logs/fill.txt");
    files.choose(FileDialogKind::Open, "/tmp/other/fill.txt");
    control<QCheckBox>(d.dialog, "1131")->click();
    control<QPushButton>(d.dialog, "1105")->click();
    control<QPushButton>(d.dialog, "1105")->click();
    ASSERT_EQ(files.requests().size(), 2u);
    EXPECT_EQ(files.requests()[0].folder, "/work/downloads");
    EXPECT_EQ(files.requests()[1].folder, "/tmp/logs");
    EXPECT_EQ(d.dialog.chosenFolder(), "/tmp/other");
}

TEST(CFillDlg, AClampedEndWarnsAndFills)
{
    FillDialog d;
    qm::test::ScriptedMessageBox boxes;
    // 0x1000 lies past the range's end of 0xFF. The end is pulled back and shown with four digits,
    // and the fill still runs, from 0 to 255. The log box is unchecked, so no open or close
    // surrounds it.
    boxes.expectOk("Ending fill address has been re-assigned = 00FF");
    d.edit("1171")->setText("1000");
    d.fill();
    EXPECT_EQ(d.filler.calls, (std::vector<std::string>{"fill 61875 0 255 255"}));
}

// Sound: a refused request keeps the dialog open and fills nothing, and no log is opened.
// Faulty: the dialog closed as if it had filled (or filled a partly parsed range).
TEST(CFillDlg, ARefusedRequestKeepsTheDialogOpen)
{
    FillDialog d;
    // With a log requested, an open recorded before the refusal would show up in the calls.
    control<QCheckBox>(d.dialog, "1131")->click();
    d.edit("1182")->setText("/tmp/fill.txt");
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Ending address is invalid");
    // G is no hex digit. A parser that stopped there would take the end as 0x12 and fill a range
    // nobody asked for.
    d.edit("1171")->setText("12G4");
    d.fill();
    boxes.expectOk("is above the ending address");
    // The start is above the end by just one, the smallest difference that must be refused.
    d.edit("1170")->setText("80");
    d.edit("1171")->setText("7F");
    d.fill();
    EXPECT_TRUE(d.filler.calls.empty());
    // A dialog's result is Rejected from the start, so being still visible is what shows that it
    // did not close.
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
}

TEST(CFillDlg, LaysTheGroupsOutTopToBottom)
{
    FillDialog d;
    // Lets the layout settle at its preferred size before positions are compared.
    d.dialog.adjustSize();
    const QList<QGroupBox *> groups = d.dialog.findChildren<QGroupBox *>();
    ASSERT_EQ(groups.size(), 3);
    for (int i = 1; i < groups.size(); ++i)
        EXPECT_LT(groups[i - 1]->geometry().bottom(), groups[i]->geometry().top());
    // A widget's geometry is relative to its parent. Mapping to the dialog gives controls in
    // different groups common coordinates.
    const auto at = [&](const char *id) {
        QWidget *w = d.dialog.findChild<QWidget *>(id);
        return QRect(w->mapTo(&d.dialog, QPoint(0, 0)), w->size());
    };
    EXPECT_LT(at("1174").right(), at("1175").left());  // the byte edit beside its radio
    EXPECT_EQ(at("1170").left(), at("1171").left());    // both address edits in one column
    EXPECT_LT(at("1182").right(), at("1105").left());
    const QImage image = d.dialog.grab().toImage();
    EXPECT_FALSE(image.isNull());
    const QByteArray folder = qgetenv("QM_SCREENSHOT_DIR");
    // The picture is written only when the variable names a folder; a normal run leaves no file
    // behind.
    if (!folder.isEmpty())
        image.save(QString::fromLocal8Bit(folder) + "/fill_dialog.png");
}

} // namespace
