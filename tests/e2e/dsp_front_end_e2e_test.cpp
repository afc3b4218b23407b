// The DSP front end in the real frame, offscreen, over the simulated adapter on a real pty as
// COM1: a fake assembler in a folder with a blank in its name assembles, its word files reach
// family 5's flash, and the DSP memories of family 15 become XMEM and YMEM files.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "tests/e2e/connected_frame.h"

#include "tests/support/debug_session_test_access.h"
#include "tests/support/peripherals/dsp_mailbox.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include "app/engineering_commands.h"
#include "app/output_control_bar.h"
#include "debug/code_image.h"
#include "platform/gui/modal_dialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace qm;
namespace cmd = resources::cmd;
using platform::FileDialogKind;

namespace {

// Records its argument count and vector beside itself, writes the three word files beside
// the source as the DSP assembler does, and prints one line.
constexpr const char *kAssembler = R"(#!/bin/sh
printf '%s\n' "$#" "$@" > "$(dirname "$0")/args.txt"
stem="${1%.asm}"
words() {
    {
        printf '%s\r\n' "$2"
        i=1
        while [ $i -lt 1024 ]; do printf '%s\r\n' "$3"; i=$((i + 1)); done
    } > "$1"
}
words "$stem.x.hex" ABCD 0000
words "$stem.y.hex" 1111 2222
words "$stem.p.hex" 1234567 0000000
echo "Vorskasm: $1 assembled, 0 errors"
)";

class DspFrontEnd : public test::ConnectedFrame
{
protected:
    DspFrontEnd(int family, test::DebugInterface debugInterface)
        : ConnectedFrame(family, test::FrameSettings().over(debugInterface))
    {}

    // Opens the DSP Control Dialog through its launcher and runs `use` on it; other modal
    // dialogs on the way (a download's progress) run on their own.
    void withDialog(const std::function<void(QDialog &)> &use)
    {
        int opened = 0;
        platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            if (name != "CDSPConfigDlg")
                return d.exec();
            ++opened;
            use(d);
            return int(QDialog::Rejected);
        });
        frame->engineeringCommands().OnDspAssembler();
        EXPECT_EQ(opened, 1);
    }
    static void click(QDialog &d, const char *id)
    {
        auto *button = d.findChild<QPushButton *>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    std::string buildPane() const
    {
        return frame->outputBar()
            ->pane(app::OutputControlBar::BuildTab)
            ->toPlainText()
            .toStdString();
    }
    std::uint8_t flashByte(std::uint32_t address)
    {
        return server.with([address](sim::AdapterSim &a) {
            return a.target().codeByte(std::uint16_t(address));
        });
    }

    test::TempDir dir;
};

class DspCodeOnFamily5 : public DspFrontEnd
{
protected:
    DspCodeOnFamily5() : DspFrontEnd(5, test::DebugInterface::Jtag) {}
};

// Sound: the assembler gets [source] as its one argument, no shell, so the blank in its folder
// stays in the path; its word files enter the image all three or none, and a damaged one
// changes neither image nor flash (the faulty loader left the files before it as dirty pages).
TEST_F(DspCodeOnFamily5, AssemblesDownloadsAndRefusesADamagedWordFile)
{
    std::filesystem::create_directory(dir.file("dsp tools"));
    const std::filesystem::path assembler = dir.write("dsp tools/Vorskasm", kAssembler);
    std::filesystem::permissions(assembler, std::filesystem::perms::owner_all);
    const std::string source = dir.write("dsp tools/prog.asm", "; DSP program\n").string();
    const std::string pFile = dir.file("dsp tools/prog.p.hex").string();

    debug::CodeImage &image = *debug::DebugSessionTestAccess::codeImage(frame->debugSession());
    test::ScriptedMessageBox boxes;
    withDialog([&](QDialog &d) {
        {
            test::ScriptedFileDialog files;
            files.choose(FileDialogKind::Open, assembler.string())
                .choose(FileDialogKind::Open, source);
            click(d, "1563");
            click(d, "1565");
        }
        frame->outputBar()->clearBuild();
        click(d, "1566");
        EXPECT_EQ(test::readFile(dir.file("dsp tools/args.txt")), "1\n" + source + "\n");
        EXPECT_EQ(buildPane(),
                  "Invoking DSP Assembler.\nVorskasm: " + source + " assembled, 0 errors\n");

        if (const QByteArray folder = qgetenv("QM_KEEP_PICTURES"); !folder.isEmpty())
            d.grab().save(QString::fromLocal8Bit(folder) + "/dsp_control.png");
        click(d, "1567");
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
        const struct
        {
            std::uint32_t address;
            std::uint8_t value;
        } placed[] = {{0xD000, 0x67}, {0xD001, 0x45}, {0xD002, 0x23}, {0xD003, 0x01},
                      {0xE000, 0xCD}, {0xE001, 0xAB}, {0xE800, 0x11}, {0xE801, 0x11},
                      {0xE802, 0x22}};
        for (const auto &p : placed) {
            SCOPED_TRACE(p.address);
            EXPECT_EQ(image.at(p.address), p.value);
            EXPECT_EQ(flashByte(p.address), p.value);
        }

        // The X file changes but the P file comes a line short.
        std::string x = "5555\r\n";
        for (int i = 1; i < 1024; ++i)
            x += "0000\r\n";
        dir.write("dsp tools/prog.x.hex", x);
        dir.write("dsp tools/prog.p.hex", test::readFile(pFile).substr(9));
        boxes.expectOk("Error occured processing: " + pFile);
        click(d, "1567");
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(image.at(0xE000), 0xCD);
        EXPECT_FALSE(image.HasDirtyPages());
        EXPECT_EQ(flashByte(0xE000), 0xCD);
        EXPECT_EQ(flashByte(0xE001), 0xAB);
    });
}

class DspMemoryOnFamily15 : public DspFrontEnd
{
protected:
    DspMemoryOnFamily15() : DspFrontEnd(15, test::DebugInterface::C2) {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        dsp = std::make_unique<peripherals::DspMailbox>(a.target());
        for (int w = 0; w < peripherals::DspMailbox::Words; ++w) {
            dsp->xmem[std::size_t(w)] = std::uint16_t(0x1000 + w);
            dsp->ymem[std::size_t(w)] = std::uint16_t(0xA000 + w);
        }
    }

    std::unique_ptr<peripherals::DspMailbox> dsp;
};

// Sound: the XMEM file is the DSP's X memory and the YMEM file its Y memory, each 1024 CR LF
// lines of the word's two bytes in the order the read gives them.
TEST_F(DspMemoryOnFamily15, XmemAndYmemFilesHoldTheirMemoriesAsCrLfLines)
{
    const std::string xmem = dir.file("x mem.txt").string();
    const std::string ymem = dir.file("y mem.txt").string();
    test::ScriptedMessageBox boxes;
    withDialog([&](QDialog &d) {
        {
            test::ScriptedFileDialog files;
            files.choose(FileDialogKind::Open, xmem).choose(FileDialogKind::Open, ymem);
            click(d, "1572");
            click(d, "1574");
        }
        boxes.expectOk("File Generation Complete").expectOk("File Generation Complete");
        click(d, "1575");
        click(d, "1576");
        EXPECT_EQ(boxes.pending(), 0u);
    });
    auto expected = [](unsigned first) {
        std::string text;
        char line[8];
        for (unsigned w = 0; w < 1024; ++w) {
            std::snprintf(line, sizeof line, "%04x\r\n", first + w);
            text += line;
        }
        return text;
    };
    EXPECT_EQ(test::readFile(xmem), expected(0x1000));
    EXPECT_EQ(test::readFile(ymem), expected(0xA000));
}

} // namespace
