#include "editor/zed_doc.h"

#include "editor/editor_host.h"
#include "platform/gui/modal_dialog.h"
#include "platform/gui/save_as_overwrite_dialog.h"
#include "platform/paths.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <filesystem>
#include <sys/stat.h>

using namespace qm;
using editor::CZedDoc;
using platform::FileDialogKind;
using test::readFile;

namespace {

struct Doc : ::testing::Test
{
    test::TempDir dir;
    editor::PlainEditorHost host;
    CZedDoc doc{host};

    // Types at the end of the text, as a key would.
    void typeAtEnd(const std::string &text)
    {
        QsciScintilla &sci = doc.holder();
        sci.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        sci.SendScintilla(QsciScintillaBase::SCI_ADDTEXT, text.size(), text.data());
    }
    size_t leftovers() const
    {
        size_t n = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            n += entry.path().filename().string().front() == '.' ? 1 : 0;
        return n;
    }
};

// Sound: what was read is what is written: line ends, 8-bit text, a missing last line end and
// a NUL byte survive an unchanged save. Faulty: a text round trip through a string converted
// line ends and characters, or cut the text at a NUL.
TEST_F(Doc, UnchangedSaveIsByteIdentical)
{
    const struct
    {
        const char *name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"crlf.c", "int a;\r\nint b;\r\n", false},
        {"lf.c", "int a;\nint b;\n", false},
        {"latin1.c", "/* caf\xe9 */\n", false},
        {"utf8.c", "/* caf\xc3\xa9 \xe2\x82\xac */\n", true},
        {"nofinal.c", "int a;\nint b;", false},
        {"mixed.c", std::string("a\r\nb\nc\rd\0e", 11), false},
        {"empty.c", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.write(c.name, c.bytes);
        ASSERT_TRUE(doc.OnOpenDocument(path.string()));
        EXPECT_EQ(doc.isUtf8(), c.utf8);
        EXPECT_FALSE(doc.IsModified());
        ASSERT_TRUE(doc.OnSaveDocument(path.string()));
        EXPECT_EQ(readFile(path), c.bytes);
    }
}

// Sound: a document whose name is as long as the file system allows saves. Faulty: the
// temporary file's name added eight bytes to it, and the save said "File name too long".
TEST_F(Doc, TheLongestNameSaves)
{
    // Its backup's name ends ".#1" in place of ".asm", so that fits too.
    const auto path = dir.write(std::string(251, 'n') + ".asm", "int a;\n");
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    typeAtEnd("int b;");
    ASSERT_TRUE(doc.OnSaveDocument(path.string())) << doc.lastError();
    EXPECT_EQ(readFile(path), "int a;\nint b;");
}

// Sound: an edit keeps the file's own line ends; Enter in a CR LF file adds CR LF.
TEST_F(Doc, EditKeepsTheFilesLineEnds)
{
    const auto path = dir.write("main.c", "int a;\r\n");
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    doc.holder().SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    typeAtEnd("int b;");
    doc.holder().SendScintilla(QsciScintillaBase::SCI_NEWLINE);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    EXPECT_EQ(readFile(path), "int a;\r\nint b;\r\n");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_NE(doc.fileTime(), 0);
}

TEST_F(Doc, TitleStarFollowsEditsAndUndo)
{
    const auto path = dir.write("main.c", "x\n");
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    std::vector<QString> titles;
    QObject::connect(&doc, &CZedDoc::titleChanged, [&](const QString &t) { titles.push_back(t); });
    EXPECT_EQ(doc.title(), "main.c");
    typeAtEnd("y");
    typeAtEnd("z");
    EXPECT_EQ(doc.title(), "main.c*");
    doc.holder().undo();
    doc.holder().undo();
    EXPECT_EQ(doc.title(), "main.c");
    EXPECT_EQ(titles, (std::vector<QString>{"main.c*", "main.c"}));
    doc.SetModifiedFlag(true);
    EXPECT_EQ(doc.title(), "main.c*");
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(Doc, LanguageByExtension)
{
    const struct
    {
        const char *name;
        const char *language;
    } cases[] = {{"MAIN.C", "C"}, {"notes.txt", "Default"}, {"boot.A51", "Assembly"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(doc.OnOpenDocument(dir.write(c.name, "x").string()));
        EXPECT_EQ(doc.language(), c.language);
    }
    // Save As to another extension colours as that language.
    ASSERT_TRUE(doc.OnOpenDocument(dir.write("main.c", "x").string()));
    test::ScriptedFileDialog dialogs;
    dialogs.choose(FileDialogKind::Save, dir.file("main.asm").string());
    EXPECT_TRUE(doc.OnFileSaveAs());
    EXPECT_EQ(doc.language(), "Assembly");
    EXPECT_EQ(doc.pathName(), dir.file("main.asm").string());
    EXPECT_EQ(doc.title(), "main.asm");
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].caption, "Save As");
    EXPECT_NE(dialogs.requests()[0].filter.find("Project Files"), std::string::npos);
    EXPECT_EQ(host.dialogFolder(), dir.path().string());
}

// Sound: each save moves the old file to main.#1, the older one to main.#2, and so on, and the
// new text takes the path.
TEST_F(Doc, SaveKeepsNumberedBackups)
{
    host.setBackupCount(2);
    const auto path = dir.write("main.c", "one\n");
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    for (const char *text : {"two\n", "three\n", "four\n"}) {
        doc.holder().SendScintilla(QsciScintillaBase::SCI_SETTEXT, text);
        ASSERT_TRUE(doc.OnFileSave());
    }
    EXPECT_EQ(readFile(path), "four\n");
    EXPECT_EQ(readFile(dir.file("main.#1")), "three\n");
    EXPECT_EQ(readFile(dir.file("main.#2")), "two\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("main.#3")));
    EXPECT_EQ(leftovers(), 0u);
}

// Sound: a save that cannot write leaves the file, its path and the text's changed state as
// they were, with no temporary file, and says why. Faulty: the file was renamed to its backup
// before the write, so a failed write lost it.
TEST_F(Doc, FailedSaveLeavesTheFileAlone)
{
    const auto path = dir.write("main.c", "old\n");
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    typeAtEnd("new");
    // A full disk, played by a folder the temporary file cannot be made in.
    const std::string unwritable = (dir.path() / "gone" / "main.c").string();
    test::ScriptedMessageBox boxes;
    boxes.expectOk("The file could not be saved: " + unwritable + ": ");
    EXPECT_FALSE(doc.DoSave(&unwritable, true));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(doc.pathName(), path.string());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(readFile(path), "old\n");
    EXPECT_EQ(leftovers(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("main.#1")));
}

// Sound: Save As onto an existing file that fails keeps that file. Faulty: it was deleted.
TEST_F(Doc, FailedSaveAsKeepsTheExistingTarget)
{
    const auto target = dir.write("other.c", "keep\n");
    ASSERT_TRUE(platform::SetFileReadOnly(target.string(), true));
    ASSERT_TRUE(doc.OnOpenDocument(dir.write("main.c", "x\n").string()));
    test::ScriptedFileDialog dialogs;
    dialogs.choose(FileDialogKind::Save, target.string());
    test::ScriptedMessageBox boxes;
    boxes.expectOk("cannot be saved because it is read only");
    EXPECT_FALSE(doc.OnFileSaveAs());
    EXPECT_EQ(readFile(target), "keep\n");
    EXPECT_EQ(doc.pathName(), dir.file("main.c").string());
}

// The "Save Read-Only File" question of a plain Save: Overwrite saves in place without a file
// dialog, Save As asks for a name, Cancel saves nothing.
TEST_F(Doc, SaveOfReadOnlyFileAsks)
{
    const auto path = dir.write("main.c", "old\n");
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    typeAtEnd("1");
    int answer = platform::CSaveAsOverwriteDlg::kCancel;
    std::vector<std::string> asked;
    platform::ScopedModalResponder dialogs301([&](QDialog &, const std::string &name) {
        asked.push_back(name);
        return answer;
    });

    ASSERT_TRUE(platform::SetFileReadOnly(path.string(), true));
    EXPECT_FALSE(doc.OnFileSave());
    EXPECT_EQ(readFile(path), "old\n");

    answer = platform::CSaveAsOverwriteDlg::kSaveAs;
    {
        test::ScriptedFileDialog files;
        files.choose(FileDialogKind::Save, dir.file("copy.c").string());
        EXPECT_TRUE(doc.OnFileSave());
    }
    EXPECT_EQ(readFile(dir.file("copy.c")), "old\n1");
    EXPECT_EQ(doc.pathName(), dir.file("copy.c").string());

    ASSERT_TRUE(platform::SetFileReadOnly(dir.file("copy.c").string(), true));
    typeAtEnd("2");
    answer = platform::CSaveAsOverwriteDlg::kOverwrite;
    EXPECT_TRUE(doc.OnFileSave());
    EXPECT_EQ(readFile(dir.file("copy.c")), "old\n12");
    EXPECT_FALSE(platform::IsFileReadOnly(dir.file("copy.c").string()));
    EXPECT_EQ(asked, std::vector<std::string>(3, "SaveAsOverwriteDlg"));
}

TEST_F(Doc, OnlyRegularFilesOpen)
{
    const auto fifo = dir.file("pipe.c");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::ScriptedMessageBox boxes;
    for (const std::string &path : {fifo.string(), dir.path().string(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        boxes.expectOk("Error Opening File: " + path);
        EXPECT_FALSE(doc.OnOpenDocument(path));
    }
    EXPECT_EQ(boxes.pending(), 0u);
}

TEST_F(Doc, SaveModifiedAsksAndCancelKeepsTheText)
{
    const auto path = dir.write("main.c", "a\n");
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    EXPECT_TRUE(doc.SaveModified()) << "nothing to ask";
    typeAtEnd("b");
    test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Cancel, "Save changes to " + path.string() + "?");
    EXPECT_FALSE(doc.SaveModified());
    boxes.expect(platform::Answer::No);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(readFile(path), "a\n");
    boxes.expect(platform::Answer::Yes);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(readFile(path), "a\nb");
}

TEST(Utf8Rule, ValidWithNonAsciiOnly)
{
    EXPECT_FALSE(editor::isUtf8WithNonAscii("plain"));
    EXPECT_TRUE(editor::isUtf8WithNonAscii("\xc3\xa9"));
    EXPECT_FALSE(editor::isUtf8WithNonAscii("\xe9"));
    EXPECT_FALSE(editor::isUtf8WithNonAscii("\xc0\xaf")) << "overlong";
    EXPECT_FALSE(editor::isUtf8WithNonAscii("\xed\xa0\x80")) << "surrogate";
    EXPECT_FALSE(editor::isUtf8WithNonAscii("\xe2\x82")) << "cut";
}

} // namespace
