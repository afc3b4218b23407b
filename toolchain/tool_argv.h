#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::toolchain {

// Command lines are never handed to a shell: a template becomes an argument vector, so no file
// name can carry a command. The text form of a command stays for what the Build pane shows and
// for linker command files.

/// Splits a command-line text by the Windows rules: blanks split outside quotes, a quote toggles
/// the quoted state, 2n backslashes before a quote give n backslashes (the quote toggles),
/// 2n+1 give n backslashes and a literal quote; other backslashes are literal. `""` gives an
/// empty argument.
std::vector<std::string> splitCommandLine(std::string_view text);

/// Quotes one argument for display so that splitCommandLine gives it back unchanged.
std::string quoteArgument(const std::string &argument);
std::string joinCommandLine(const std::vector<std::string> &arguments);

/// What a placeholder of a template stands for when the template becomes arguments.
struct TemplateValue
{
    enum class Kind {
        Text, ///< one argument, never split (a file or folder)
        Files, ///< one argument per entry; none when the list is empty
        Flags, ///< the user's flag text, split; then the extra arguments, each one whole
    };
    Kind kind = Kind::Text;
    std::string text;
    std::vector<std::string> items;

    static TemplateValue file(std::string path);
    static TemplateValue files(std::vector<std::string> paths);
    static TemplateValue flags(std::string text, std::vector<std::string> extra = {});
};

struct TemplateBinding
{
    std::string placeholder; ///< without its trailing blank: "<Output File>"
    TemplateValue value;
};

/// Turns a command template into arguments. The template is split as a command line, each
/// placeholder taken as one unit joined to the text it touches ("-o<Output File>" is one
/// argument). A placeholder standing alone takes its value's form, a file named "-x" passed as
/// "./-x" so that no tool reads it as an option; one joined to other text gives one argument
/// per file with that text around it, and a flag text inserted whole.
/// Placeholders without a binding are dropped.
std::vector<std::string> expandCommandTemplate(std::string_view templ,
                                               const std::vector<TemplateBinding> &bindings);

/// The folders of include and library options ("-I<dir>", "-L<dir>", and "-I", "-L" or
/// "--lib-path" followed by the folder) as they are on disk, read from `workingFolder` the way
/// the tool reads them: a Windows-made "-I..\INC" becomes "-I../inc" when that folder exists.
/// An option whose folder exists as written, names no folder here or has a drive letter, and
/// every other argument, stays as it is.
std::vector<std::string> withFoldersOnDisk(std::vector<std::string> arguments,
                                           const std::string &workingFolder);

/// Replaces the first occurrence of the placeholder (written with its trailing blank) by the
/// value, keeping the blank after it. 1 when replaced, 0 when the template lacks it.
int ReplacePlaceholder(const std::string &placeholder, const std::string &value,
                       std::string &templ);
/// As ReplacePlaceholder, but every character of the placeholder goes.
int ReplaceWholePlaceholder(const std::string &placeholder, const std::string &value,
                            std::string &templ);

} // namespace qm::toolchain
