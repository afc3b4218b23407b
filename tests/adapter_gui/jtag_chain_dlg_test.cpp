// The one chain edit with the dialog driven offscreen, against a host with and without a
// project.
#include "adapter/gui/jtag_chain_dlg.h"
#include "adapter/tool_host.h"
#include "platform/gui/modal_dialog.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

using namespace qm;
using namespace qm::adapter;

namespace {

bool operator==(const JtagChain &a, const JtagChain &b)
{
    return a.devicesBefore == b.devicesBefore && a.devicesAfter == b.devicesAfter
           && a.irBitsBefore == b.irBitsBefore && a.irBitsAfter == b.irBitsAfter;
}

class ChainHost final : public ToolHost
{
public:
    bool targetRunning() const override { return false; }
    std::string activeDocumentPath() const override { return {}; }
    std::string rememberedFolder(int) const override { return {}; }
    void rememberFolder(int, const std::string &) override { }
    ToolRunOutcome runTool(const ToolRunRequest &, ToolRunWatch &) override { return {}; }
    QWidget *waitDialogOwner() const override { return nullptr; }
    std::optional<JtagChain> projectJtagChain() const override { return project; }
    void setProjectJtagChain(const JtagChain &chain) override
    {
        if (project)
            project = chain;
    }
    JtagChain frameJtagChain() const override { return frame; }
    void setFrameJtagChain(const JtagChain &chain) override { frame = chain; }

    std::optional<JtagChain> project;
    JtagChain frame{1, 2, 3, 4};
};

// Types the four fields (IR after, IR before, devices after, devices before) and presses OK
// until the dialog closes or the script runs out, then Cancel.
struct Typist
{
    std::vector<std::array<const char *, 4>> entries;
    std::vector<JtagChain> shown;
    int operator()(QDialog &d, const std::string &name)
    {
        EXPECT_EQ(name, "CMultiDeviceJTAGDlg");
        auto &dialog = static_cast<CMultiDeviceJTAGDlg &>(d);
        shown.push_back(dialog.chain());
        d.show();
        for (const auto &e : entries) {
            dialog.irBitsAfterEdit()->setText(e[0]);
            dialog.irBitsBeforeEdit()->setText(e[1]);
            dialog.devicesAfterEdit()->setText(e[2]);
            dialog.devicesBeforeEdit()->setText(e[3]);
            dialog.accept();
            if (d.result() == QDialog::Accepted)
                return d.result();
            EXPECT_TRUE(d.isVisible());
        }
        d.reject();
        return d.result();
    }
};

TEST(JtagChainEdit, OkStoresIntoTheProjectWhenOpenAndAlwaysIntoTheProgram)
{
    for (const bool withProject : {false, true}) {
        SCOPED_TRACE(withProject);
        ChainHost host;
        if (withProject)
            host.project = JtagChain{9, 8, 7, 6};
        Typist typist{{{"8", "16", "1", "2"}}, {}};
        platform::ScopedModalResponder responder(std::ref(typist));
        EXPECT_TRUE(editJtagChain(host, nullptr));
        ASSERT_EQ(typist.shown.size(), 1u);
        const JtagChain offered = withProject ? JtagChain{9, 8, 7, 6} : JtagChain{1, 2, 3, 4};
        EXPECT_TRUE(typist.shown[0] == offered);
        const JtagChain typed{2, 1, 16, 8};
        EXPECT_TRUE(host.frame == typed);
        EXPECT_EQ(host.project.has_value(), withProject);
        if (withProject) {
            EXPECT_TRUE(*host.project == typed);
        }
    }
}

// Sound: each field out of its range or no number at all is refused on OK with its range, the
// focus goes back to it and the dialog stays; Cancel then changes nothing.
TEST(JtagChainEdit, OutOfRangeFieldsKeepTheDialogOpenAndCancelChangesNothing)
{
    ChainHost host;
    host.project = JtagChain{0, 0, 0, 0};
    Typist typist{{{"65536", "0", "0", "0"},
                   {"0", "abc", "0", "0"},
                   {"0", "0", "256", "0"},
                   {"0", "0", "0", "256"}},
                  {}};
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Please enter an integer between 0 and 65535.")
        .expectOk("Please enter an integer between 0 and 65535.")
        .expectOk("Please enter an integer between 0 and 255.")
        .expectOk("Please enter an integer between 0 and 255.");
    platform::ScopedModalResponder responder(std::ref(typist));
    EXPECT_FALSE(editJtagChain(host, nullptr));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(host.frame == (JtagChain{1, 2, 3, 4}));
    EXPECT_TRUE(*host.project == (JtagChain{0, 0, 0, 0}));

    // The largest values pass.
    Typist largest{{{"65535", "65535", "255", "255"}}, {}};
    platform::ScopedModalResponder again(std::ref(largest));
    EXPECT_TRUE(editJtagChain(host, nullptr));
    EXPECT_TRUE(host.frame == (JtagChain{255, 255, 65535, 65535}));
}

TEST(JtagChainEdit, ARefusedFieldGetsTheFocusBack)
{
    CMultiDeviceJTAGDlg dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.devicesBeforeEdit()->setText("300");
    test::ScriptedMessageBox boxes;
    boxes.expectOk("between 0 and 255.");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog.devicesBeforeEdit());
}

} // namespace
