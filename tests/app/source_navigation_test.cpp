// Go to Definition, Go to Reference and the reference walk: over a recording host, and in the
// real frame with its definition list and project close.
#include "app/source_navigation.h"

#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/go_to_definition_dialog.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "editor/document_manager.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "tests/support/omf_builder.h"
#include "frame_start.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QListWidget>

using namespace qm;
using namespace qm::app;
using objfiles::CBrowseLocation;
using objfiles::CBrowseSymbol;
namespace cmd = qm::resources::cmd;

namespace {

constexpr const char *kNoBrowse = "No browse information available!\r\n\r\nPlease check your "
                                  "compiler settings and rebuild the project. ";

struct Jump
{
    int line;
    std::string file;
    bool operator==(const Jump &) const = default;
};

// Records the jumps; the choice dialog answers from `choice` (nothing: Cancel).
struct RecordingNavigationHost : NavigationHost
{
    objfiles::CBrowseInfo info;
    bool loaded = true;
    std::string word;
    std::optional<std::size_t> choice;
    int dialogs = 0;
    int pushes = 0;
    std::vector<Jump> jumps;

    const objfiles::CBrowseInfo *browseInfo() const override { return loaded ? &info : nullptr; }
    std::string browseWord() const override { return word; }
    CBrowseLocation caretLocation() const override { return {"", "/src/main.c", 5}; }
    std::optional<std::pair<CBrowseSymbol, CBrowseLocation>>
    chooseSymbol(int, const std::vector<CBrowseSymbol> &symbols, const CBrowseLocation &,
                 const std::string &) override
    {
        ++dialogs;
        if (!choice)
            return std::nullopt;
        return std::make_pair(symbols[*choice], symbols[*choice].definition);
    }
    void pushNavigationEntry(bool toBack, bool clearForward) override
    {
        EXPECT_TRUE(toBack && clearForward);
        ++pushes;
    }
    void goToFileLine(int line, const std::string &, const std::string &file) override
    {
        jumps.push_back({line, file});
    }
};

// Browse records: "go" defined on line 1 and used three times, "zero" defined on line 0,
// "twice" defined in two files with one use each, "used" only used.
test::Browse records()
{
    test::Browse br;
    br.file(1, "C:\\PROJ\\MAIN.C").file(2, "C:\\PROJ\\UTIL.C");
    br.symbol("go").type(8, 17).uses({{2, 1, 1}, {1, 2, 10}, {1, 2, 20}, {1, 1, 30}});
    br.symbol("zero").type(4, 4).uses({{2, 1, 0}});
    br.symbol("twice").type(8, 17).uses({{2, 1, 7}, {1, 2, 3}});
    br.symbol("twice").type(8, 17).uses({{2, 2, 40}, {1, 1, 9}});
    br.symbol("used").type(4, 4).uses({{1, 1, 12}});
    return br;
}

void load(objfiles::CBrowseInfo &info)
{
    const test::Browse br = records();
    const std::string &bytes = br.bytes();
    info.Parse(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

} // namespace

// Sound: a definition on line 1 opens line 0; every lookup that finds no place says why and
// leaves the history alone.
TEST(SourceNavigation, DefinitionLookupsJumpOrSayWhy)
{
    const struct
    {
        const char *what;
        bool loaded;
        std::string word;
        std::string box;
        std::vector<Jump> jumps;
    } cases[] = {
        {"line 1 lands on line 0", true, "go", "", {{0, "C:\\PROJ\\MAIN.C"}}},
        {"line 0 is no place", true, "zero", "Symbol \"zero\" definition not found! ", {}},
        {"no definition at all", true, "used", "Symbol \"used\" definition not found! ", {}},
        {"no browse information", false, "go", kNoBrowse, {}},
        {"an unknown word", true, "nothing", "Symbol \"nothing\" not found! ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingNavigationHost host;
        load(host.info);
        host.loaded = c.loaded;
        host.word = c.word;
        SourceNavigation navigation(host);
        test::ScriptedMessageBox boxes;
        if (!c.box.empty())
            boxes.expectOk(c.box);
        navigation.OnGoToDefinition();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(boxes.requests().size(), c.box.empty() ? 0u : 1u);
        EXPECT_EQ(host.jumps, c.jumps);
        EXPECT_EQ(host.pushes, int(c.jumps.size()));
    }
}

// Sound: the walk wraps both ways, and an index left from a longer symbol by a cancelled
// choice is brought in range before use. Faulty: Next read past the new symbol's references.
TEST(SourceNavigation, ReferencesWrapAndAnIndexFromALongerSymbolStaysInRange)
{
    RecordingNavigationHost host;
    load(host.info);
    SourceNavigation navigation(host);
    host.word = "go";
    navigation.OnGoToReference();
    EXPECT_TRUE(navigation.hasReferences());
    navigation.OnNextReference();
    navigation.OnNextReference();
    navigation.OnNextReference();
    navigation.OnPreviousReference();
    navigation.OnPreviousReference();
    EXPECT_EQ(host.jumps, (std::vector<Jump>{{9, "C:\\PROJ\\UTIL.C"},
                                             {19, "C:\\PROJ\\UTIL.C"},
                                             {29, "C:\\PROJ\\MAIN.C"},
                                             {9, "C:\\PROJ\\UTIL.C"},
                                             {29, "C:\\PROJ\\MAIN.C"},
                                             {19, "C:\\PROJ\\UTIL.C"}}));
    navigation.OnNextReference();
    EXPECT_EQ(navigation.referenceIndex(), 2);

    // Two definitions: the choice is asked; Cancel makes the first current, index kept.
    host.word = "twice";
    host.jumps.clear();
    navigation.OnGoToDefinition();
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_TRUE(host.jumps.empty());
    EXPECT_EQ(navigation.currentSymbol().definition.line, 7);
    EXPECT_EQ(navigation.referenceIndex(), 2);
    navigation.OnNextReference();
    navigation.OnPreviousReference();
    EXPECT_EQ(host.jumps, (std::vector<Jump>{{2, "C:\\PROJ\\UTIL.C"}, {2, "C:\\PROJ\\UTIL.C"}}));

    // OK takes the chosen one and starts its references afresh.
    host.choice = 1;
    host.jumps.clear();
    navigation.OnGoToDefinition();
    EXPECT_EQ(host.jumps, (std::vector<Jump>{{39, "C:\\PROJ\\UTIL.C"}}));
    EXPECT_EQ(navigation.referenceIndex(), 0);
    host.word = "zero";
    host.jumps.clear();
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Symbol \"zero\" reference not found! ");
    navigation.OnGoToReference();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(navigation.hasReferences()) << "a failed lookup keeps the current symbol";
}

namespace {

class NavigationFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = test::startFrame(app, {{"Vendor", "0"}, {"Load Project", "0"}});
        ASSERT_NE(frame, nullptr);
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += "line " + std::to_string(i) + "\n";
        // The object names them in capitals with a Windows folder; the project finds them.
        frame->buildCommands().buildConfig().workspacePath = dir.file("nav.wsp").string();
        for (const char *name : {"main.c", "util.c"}) {
            dir.write(name, text);
            frame->buildCommands().addFileToGroup("", dir.file(name).string(), 0);
        }
        // The browse records reach the session as a build's output does.
        dir.write("nav.omf", records().bytes());
        frame->debugSession().loadBrowseInfo(dir.file("nav.omf").string());
    }
    void point(const std::string &word)
    {
        editor::EditorContextRecord record;
        record.browseWord = word;
        frame->editorHost().storeContextRecord(record);
    }
    int caretLine() const { return frame->documents().activePlaceLine(); }
    std::string activePath() const
    {
        std::string path;
        frame->documents().activeDocumentPath(path);
        return path;
    }

    test::TempDir dir;
    CZedApp app;
    CMainFrame *frame = nullptr;
};

} // namespace

// Sound: two definitions open the list with the caret's one preselected; OK jumps and Go Back
// returns, Cancel leaves the history; a closed project takes the browse commands along.
TEST_F(NavigationFrame, TheDefinitionListChoosesAndAClosedProjectEndsBrowsing)
{
    ASSERT_TRUE(frame->documents().openSourceFile(dir.file("util.c").string()));
    frame->documents().goToFileLine(39, dir.file("util.c").string());
    point("twice");
    QStringList shown;
    int preselected = -1;
    int answer = QDialog::Rejected;
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "GoToDefinitionDialog");
        auto &list = dynamic_cast<CGoToDefinitionDlg &>(dialog);
        EXPECT_EQ(list.windowTitle(), "Multiple Definitions of twice");
        shown.clear();
        for (int i = 0; i < list.list()->count(); ++i)
            shown << list.list()->item(i)->text();
        preselected = list.list()->currentRow();
        if (answer == QDialog::Accepted)
            list.accept();
        else
            list.reject();
        return list.result();
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::GoToDefinition));
    EXPECT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].endsWith("): MAIN.C(7)")) << shown[0].toStdString();
    EXPECT_EQ(preselected, 1) << "the caret sits on the second definition";
    EXPECT_FALSE(frame->hub()->evaluate(cmd::GoBack).enabled) << "Cancel leaves the history";
    EXPECT_EQ(caretLine(), 39);

    answer = QDialog::Accepted;
    ASSERT_TRUE(frame->hub()->execute(cmd::GoToDefinition));
    EXPECT_EQ(activePath(), dir.file("util.c").string());
    EXPECT_EQ(caretLine(), 39);
    point("go");
    ASSERT_TRUE(frame->hub()->execute(cmd::GoToDefinition));
    EXPECT_EQ(activePath(), dir.file("main.c").string());
    EXPECT_EQ(caretLine(), 0);
    ASSERT_TRUE(frame->hub()->execute(cmd::GoToReference));
    EXPECT_EQ(activePath(), dir.file("util.c").string());
    EXPECT_EQ(caretLine(), 9);
    ASSERT_TRUE(frame->hub()->execute(cmd::GoBack));
    EXPECT_EQ(activePath(), dir.file("main.c").string());
    EXPECT_EQ(caretLine(), 0);

    EXPECT_TRUE(frame->hub()->evaluate(cmd::NextReference).enabled);
    frame->documents().setProjectModified(false);
    ASSERT_TRUE(frame->buildCommands().CloseProject());
    EXPECT_FALSE(frame->hub()->evaluate(cmd::GoToDefinition).enabled);
    EXPECT_FALSE(frame->hub()->evaluate(cmd::GoToReference).enabled);
    EXPECT_TRUE(frame->hub()->evaluate(cmd::NextReference).enabled)
        << "the current symbol outlives the project";
}
