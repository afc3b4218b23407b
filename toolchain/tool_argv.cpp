/*
 * Turns command templates and flag texts into argument vectors, and back into text for display.
 * scanCommandLine holds the quoting grammar and hands over each finished argument as a list of
 * pieces; splitCommandLine joins these as plain text, while expandCommandTemplate puts values in
 * place of the placeholders. Values go in after the template has been split, so a blank or quote
 * in a file name cannot change the argument borders. withFoldersOnDisk works on a finished vector
 * and only touches the folders of include and library options.
 */
#include "tool_argv.h"

#include "platform/paths.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

namespace qm::toolchain {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One piece of an argument under construction: literal text or a placeholder's binding.
struct Piece
{
    int binding = -1; ///< -1: literal text
    std::string text;
};

// Reads the command-line grammar once for both the plain splitter and the template expander:
// `claim` may take text at a position (returning its length) outside the quote rules.
template <typename Claim, typename Emit>
void scanCommandLine(std::string_view text, Claim claim, Emit emit)
{
    std::vector<Piece> pieces;
    // Kept apart from pieces because "" starts an argument without adding a piece; without it an
    // empty quoted argument would be lost.
    bool started = false;
    bool quoted = false;
    auto literal = [&](std::string_view s) {
        if (pieces.empty() || pieces.back().binding >= 0)
            pieces.push_back({});
        pieces.back().text.append(s);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        int binding = -1;
        // Asked before the quote and blank rules, so that the blank inside <Output File> does not
        // end the argument. A claimed placeholder is one unit inside quotes too.
        if (const std::size_t length = claim(text, i, binding); length > 0) {
            pieces.push_back({binding, {}});
            started = true;
            i += length;
            continue;
        }
        if (c == '\\') {
            std::size_t n = 0;
            while (i + n < text.size() && text[i + n] == '\\')
                ++n;
            // Backslashes are special only when a quote follows the run. Three and a quote give
            // one backslash and a literal quote; two and a quote give one backslash and toggle the
            // state; C:\dir keeps its single backslash.
            if (i + n < text.size() && text[i + n] == '"') {
                literal(std::string(n / 2, '\\'));
                if (n % 2 == 1)
                    literal("\"");
                else
                    quoted = !quoted;
                i += n + 1;
            } else {
                literal(std::string(n, '\\'));
                i += n;
            }
            started = true;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            started = true;
            ++i;
            continue;
        }
        if (isBlank(c) && !quoted) {
            if (started)
                emit(pieces);
            pieces.clear();
            started = false;
            ++i;
            continue;
        }
        literal(std::string_view(&text[i], 1));
        started = true;
        ++i;
    }
    // The last argument has no blank after it to trigger the emit in the loop. An unclosed quote
    // simply ends with the text.
    if (started)
        emit(pieces);
}

constexpr std::array<std::string_view, 4> kKnownPlaceholders
    = {"<Executable Name>", "<Input File(s)>", "<Flags>", "<Output File>"};

} // namespace

std::vector<std::string> splitCommandLine(std::string_view text)
{
    std::vector<std::string> out;
    scanCommandLine(
        text, [](std::string_view, std::size_t, int &) { return std::size_t(0); },
        [&](const std::vector<Piece> &pieces) {
            std::string arg;
            for (const Piece &p : pieces)
                arg += p.text;
            out.push_back(std::move(arg));
        });
    return out;
}

std::string quoteArgument(const std::string &argument)
{
    bool needs = argument.empty();
    for (char c : argument) {
        if (isBlank(c) || c == '"' || c == '\n' || c == '\r')
            needs = true;
    }
    if (!needs)
        return argument;
    std::string out = "\"";
    // A run of backslashes can be written only once the character after it is known, because a
    // following quote changes how many are needed.
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Doubles the run and adds one to escape the quote: a\"b, with one backslash, comes
            // out with three before the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // The closing quote follows these backslashes, so they are doubled to keep it a closing quote:
    // "a b\" as an argument ends in two backslashes and the quote.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string joinCommandLine(const std::vector<std::string> &arguments)
{
    std::string out;
    for (const std::string &a : arguments) {
        // This test can stand for "not the first argument" because quoteArgument never returns
        // empty text; an empty argument becomes two quotes.
        if (!out.empty())
            out += ' ';
        out += quoteArgument(a);
    }
    return out;
}

TemplateValue TemplateValue::file(std::string path)
{
    TemplateValue v;
    v.kind = Kind::Text;
    v.text = std::move(path);
    return v;
}

TemplateValue TemplateValue::files(std::vector<std::string> paths)
{
    TemplateValue v;
    v.kind = Kind::Files;
    v.items = std::move(paths);
    return v;
}

TemplateValue TemplateValue::flags(std::string text, std::vector<std::string> extra)
{
    TemplateValue v;
    v.kind = Kind::Flags;
    v.text = std::move(text);
    v.items = std::move(extra);
    return v;
}

// A file named "-x" standing alone would be read as an option; "./-x" names the same file.
static std::string fileArgument(const std::string &name)
{
    return name.starts_with('-') ? "./" + name : name;
}

std::vector<std::string> expandCommandTemplate(std::string_view templ,
                                               const std::vector<TemplateBinding> &bindings)
{
    // Differs from -1, which marks literal text, and from the binding indexes, which start at 0.
    constexpr int kUnbound = -2;
    auto claim = [&](std::string_view text, std::size_t at, int &binding) -> std::size_t {
        if (text[at] != '<')
            return 0;
        const std::string_view rest = text.substr(at);
        for (std::size_t b = 0; b < bindings.size(); ++b) {
            if (!bindings[b].placeholder.empty() && rest.starts_with(bindings[b].placeholder)) {
                binding = static_cast<int>(b);
                return bindings[b].placeholder.size();
            }
        }
        // Known placeholders are claimed even without a binding; otherwise <Input File(s)> would
        // be split at its blank and reach the tool as two stray arguments. The caller's bindings
        // are tried first.
        for (std::string_view known : kKnownPlaceholders) {
            if (rest.starts_with(known)) {
                binding = kUnbound;
                return known.size();
            }
        }
        return 0;
    };

    std::vector<std::string> out;
    auto emit = [&](const std::vector<Piece> &pieces) {
        std::vector<Piece> kept;
        for (const Piece &p : pieces) {
            if (p.binding != kUnbound)
                kept.push_back(p);
        }
        // An argument made up only of unbound placeholders disappears instead of becoming an empty
        // argument.
        if (kept.empty())
            return;
        if (kept.size() == 1 && kept[0].binding >= 0) {
            const TemplateValue &v = bindings[kept[0].binding].value;
            switch (v.kind) {
            case TemplateValue::Kind::Text:
                // An empty path gives no argument at all, since many tools would take an empty one
                // for a file name.
                if (!v.text.empty())
                    out.push_back(fileArgument(v.text));
                break;
            case TemplateValue::Kind::Files:
                for (const std::string &item : v.items)
                    out.push_back(fileArgument(item));
                break;
            case TemplateValue::Kind::Flags: {
                // Only the user's text is split. With the text -c -I"my inc" and the extra
                // argument -I/p q, the result is -c, -Imy inc and -I/p q, the extra one keeping
                // its blank.
                const auto split = splitCommandLine(v.text);
                out.insert(out.end(), split.begin(), split.end());
                out.insert(out.end(), v.items.begin(), v.items.end());
                break;
            }
            }
            return;
        }
        // Joined to text: the first file list multiplies the argument, everything else is
        // inserted whole.
        int multiplier = -1;
        // Finds a position in kept, not in bindings. Later file lists in the same argument do not
        // multiply it; their names are joined by blanks.
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (kept[k].binding >= 0
                && bindings[kept[k].binding].value.kind == TemplateValue::Kind::Files) {
                multiplier = static_cast<int>(k);
                break;
            }
        }
        auto render = [&](const std::string *item) {
            std::string arg;
            for (std::size_t k = 0; k < kept.size(); ++k) {
                if (kept[k].binding < 0) {
                    arg += kept[k].text;
                    continue;
                }
                const TemplateValue &v = bindings[kept[k].binding].value;
                if (static_cast<int>(k) == multiplier) {
                    // item is null only when multiplier is -1, and then this branch is never
                    // taken.
                    arg += *item;
                } else if (v.kind == TemplateValue::Kind::Files) {
                    for (std::size_t n = 0; n < v.items.size(); ++n)
                        arg += (n ? " " : "") + v.items[n];
                } else {
                    arg += v.text;
                    for (const std::string &extra : v.items)
                        arg += " " + extra;
                }
            }
            out.push_back(std::move(arg));
        };
        if (multiplier < 0) {
            render(nullptr);
        } else {
            // "-i<Input File(s)>" with a.c and b.c gives -ia.c and -ib.c. An empty list gives
            // nothing, so the text around the placeholder goes as well.
            for (const std::string &item : bindings[kept[multiplier].binding].value.items)
                render(&item);
        }
    };
    scanCommandLine(templ, claim, emit);
    return out;
}

int ReplacePlaceholder(const std::string &placeholder, const std::string &value, std::string &templ)
{
    const std::size_t at = templ.find(placeholder);
    // find reports 0 for an empty placeholder, so that case needs its own test; without it size()
    // - 1 below would wrap round.
    if (placeholder.empty() || at == std::string::npos)
        return 0;
    // The trailing blank of the placeholder stays behind the value.
    templ.replace(at, placeholder.size() - 1, value);
    return 1;
}

int ReplaceWholePlaceholder(const std::string &placeholder, const std::string &value,
                            std::string &templ)
{
    const std::size_t at = templ.find(placeholder);
    if (placeholder.empty() || at == std::string::npos)
        return 0;
    templ.replace(at, placeholder.size(), value);
    return 1;
}

namespace {

// What to pass for an option's folder, or nothing when the text as written is to stay.
std::optional<std::string> folderOnDisk(const std::string &value, const std::string &workingFolder)
{
    if (value.empty() || platform::hasDriveLetter(value))
        return std::nullopt;
    const bool rooted = platform::isPathSeparator(value.front());
    // A rooted value ignores the working folder, so its base is empty, and the prefix test at the
    // end then returns the found path whole.
    const std::string base = rooted || workingFolder.empty() ? std::string() : workingFolder + "/";
    std::error_code ec;
    if (std::filesystem::is_directory(base + value, ec))
        return std::nullopt;
    const auto found = platform::findFileIgnoringCase(base + value);
    // The search may also find a plain file, which is no use as an include or library folder. For
    // INC with working folder /p, finding /p/inc returns inc.
    if (!found || !std::filesystem::is_directory(*found, ec))
        return std::nullopt;
    // Relative stays relative, so the Build pane and the tool's messages read as the user wrote.
    return found->starts_with(base) ? found->substr(base.size()) : *found;
}

} // namespace

std::vector<std::string> withFoldersOnDisk(std::vector<std::string> arguments,
                                           const std::string &workingFolder)
{
    static constexpr std::array<std::string_view, 3> kWithFolderNext{"-I", "-L", "--lib-path"};
    static constexpr std::array<std::string_view, 2> kWithFolderJoined{"-I", "-L"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string &argument = arguments[i];
        if (std::find(kWithFolderNext.begin(), kWithFolderNext.end(), argument)
            != kWithFolderNext.end()) {
            if (i + 1 < arguments.size()) {
                if (auto folder = folderOnDisk(arguments[i + 1], workingFolder))
                    arguments[i + 1] = *folder;
                // Skips the folder just handled, so that one whose name begins with -I or -L is
                // not read as an option itself. An option at the very end has no folder and stays
                // as it is.
                ++i;
            }
            continue;
        }
        for (const std::string_view option : kWithFolderJoined) {
            // The length test keeps a bare option from being read as one with an empty folder
            // joined to it.
            if (argument.size() > option.size() && argument.starts_with(option)) {
                if (auto folder = folderOnDisk(argument.substr(option.size()), workingFolder))
                    argument = std::string(option) + *folder;
                break;
            }
        }
    }
    return arguments;
}

} // namespace qm::toolchain
