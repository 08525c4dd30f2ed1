// ConsoleCommands: the command table, command-line parsing, parameter conversion and help texts.
#include "game/console/console_commands.h"

#include "engine/log.h"
#include "game/utils/game_state.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <stdexcept>

namespace Vexa::GMConsole {

namespace {

// Command name (lower case) -> its overloads in registration order; a std::map keeps the help
// listing in name order. Held by the live game context: each context starts with none.
struct CommandTable {
    static constexpr bool kInherited = false; // each context registers its own
    // Keys are stored in lower case, so a lookup has to lower its name first, as the methods below
    // do. The vector keeps overloads in registration order, and ExecuteCommand tries them in that
    // order.
    std::map<std::string, std::vector<CommandMethod>, std::less<>> commands;
};
// Asks for the current context on each call instead of keeping a reference, so a command
// registered under one context is not looked up in another's table.
std::map<std::string, std::vector<CommandMethod>, std::less<>>& table() {
    return GameState::current().slot<CommandTable>().commands;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Converts the whole text or nothing. For int, "12" gives 12, while "12x" and "2.5" stop before
// the end and give no value, so ExecuteCommand moves on to the next overload. A number out of the
// type's range fails through `ec`.
template <class N> std::optional<N> parseNumber(const std::string& text) {
    std::string_view s = text;
    // std::from_chars accepts a leading minus but no plus, so "+5" would be refused without this
    // step.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    N value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// The alternative stored in the variant must be exactly the parameter's type, because ArgAs later
// reads it with std::get, which throws on any other alternative. That is why a Float parameter is
// parsed as float and not as double. An empty result means that the text does not fit the
// parameter.
std::optional<CommandValue> convert(const CommandParameter& p, const std::string& text) {
    switch (p.type) {
    case ParameterType::Int:
        if (auto v = parseNumber<int>(text)) return CommandValue(*v);
        return std::nullopt;
    case ParameterType::Float:
        if (auto v = parseNumber<float>(text)) return CommandValue(*v);
        return std::nullopt;
    case ParameterType::Double:
        if (auto v = parseNumber<double>(text)) return CommandValue(*v);
        return std::nullopt;
    case ParameterType::Bool: {
        const std::string t = lower(text);
        if (t == "true" || t == "yes" || t == "on" || t == "1") return CommandValue(true);
        if (t == "false" || t == "no" || t == "off" || t == "0") return CommandValue(false);
        return std::nullopt;
    }
    case ParameterType::String:
        return CommandValue(text);
    case ParameterType::Unsupported:
        return std::nullopt;
    }
    return std::nullopt;
}

// Builds the signature shown in the help, for example "Quality (int value)", or "Help()" when
// there are no parameters.
std::string declaration(const CommandMethod& m) {
    if (m.parameters.empty()) return m.methodName + "()";
    std::string out = m.methodName + " (";
    for (std::size_t i = 0; i < m.parameters.size(); ++i) {
        if (i > 0) out += ", ";
        out += m.parameters[i].typeName + " " + m.parameters[i].name;
    }
    return out + ")";
}

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

} // namespace

void ConsoleCommands::AddCommand(CommandMethod method) {
    // The key is computed from the method's name before push_back moves the method into the
    // vector, so the stored overload keeps its name as declared.
    table()[lower(method.methodName)].push_back(std::move(method));
}

void ConsoleCommands::Clear() {
    table().clear();
}

bool ConsoleCommands::HasCommand(std::string_view name) {
    return table().count(lower(name)) != 0;
}

// Scans once from left to right. Quotes may open in the middle of a word and the word goes on
// after them: say "a b"c gives the words say and a bc, while `typed` receives "a b"c with its
// quotes. A pair of quotes with nothing between them still makes a word, an empty one, so an empty
// text can be passed as a parameter.
std::vector<std::string> ConsoleCommands::SplitCommandLine(std::string_view line,
                                                           std::vector<std::string>* typed) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        std::string word;
        while (i < line.size() && line[i] != ' ') {
            if (line[i] == '"') {
                const std::size_t close = line.find('"', i + 1);
                // A quote that is never closed takes the rest of the line, spaces included,
                // instead of failing.
                const std::size_t end = close == std::string_view::npos ? line.size() : close;
                word.append(line.substr(i + 1, end - i - 1));
                i = close == std::string_view::npos ? line.size() : close + 1;
            } else {
                word += line[i++];
            }
        }
        words.push_back(std::move(word));
        // `i` now stands just past the word, so the slice from `start` is the raw text. Both lists
        // grow together, which keeps typed[n] the source of words[n].
        if (typed) typed->emplace_back(line.substr(start, i - start));
    }
    return words;
}

// Finds the overloads by lower-cased name, then runs the first one whose parameter count matches
// and whose parameters all convert. Registration order therefore decides between overloads of
// equal count: with a string overload registered before an int one, "2" would run the string one.
std::string ConsoleCommands::ExecuteCommand(std::string_view cmd) {
    engine::logInfo("Execute:" + std::string(cmd));
    std::vector<std::string> typed;
    std::vector<std::string> words = SplitCommandLine(cmd, &typed);
    const std::string name = words.empty() ? std::string() : lower(words.front());
    auto it = table().find(name);
    if (it == table().end()) return "Unknown command \"" + name + "\"";

    // A blank line yields no words, and stepping one past begin() would then leave the vector's
    // range.
    const std::vector<std::string> params(words.begin() + (words.empty() ? 0 : 1), words.end());
    // A copy: a command may register or clear commands while it runs.
    const std::vector<CommandMethod> overloads = it->second;
    for (const CommandMethod& m : overloads) {
        if (m.parameters.size() != params.size()) continue;
        CommandArgs args;
        for (std::size_t i = 0; i < params.size(); ++i) {
            auto v = convert(m.parameters[i], params[i]);
            // Stopping early leaves `args` shorter than `params`; the size check after the loop
            // uses this to reject the overload.
            if (!v) break;
            args.push_back(std::move(*v));
        }
        if (args.size() != params.size()) continue;
        // An exception ends the search: its message becomes the answer and no later overload is
        // tried.
        try {
            return m.invoke(args);
        } catch (const std::exception& e) {
            return std::string("ERROR: ") + e.what();
        } catch (...) {
            return "ERROR: unknown error";
        }
    }
    std::string shown;
    // Starts at 1 to leave out the command's name. The words are shown as typed, so the quotes
    // reveal how the line was split.
    for (std::size_t i = 1; i < typed.size(); ++i) {
        if (i > 1) shown += ", ";
        shown += typed[i];
    }
    return "Could not find matching parameter list for command \"" + name + "\" with parameters [" +
           shown + "].";
}

std::string ConsoleCommands::GetAllCommandHelps() {
    std::vector<std::string> lines{std::string(23, '-')};
    bool first = true;
    for (const auto& [name, overloads] : table())
        for (const CommandMethod& m : overloads) {
            // A blank line goes between entries but not before the first, overloads of one command
            // included.
            if (!first) lines.emplace_back();
            first = false;
            lines.push_back("> " + declaration(m));
            lines.push_back("> " + m.description);
        }
    lines.push_back(std::string(22, '-'));
    return join(lines);
}

// Accepts the name in any case and lists all its overloads. The detail text appears only here, not
// in the full listing.
std::string ConsoleCommands::GetCommandHelp(std::string_view command) {
    auto it = table().find(lower(command));
    if (it == table().end()) return "Command \"" + std::string(command) + "\" not found.";
    std::vector<std::string> lines{std::string(89, '-')};
    for (const CommandMethod& m : it->second) {
        lines.push_back("> " + declaration(m));
        lines.push_back("> " + m.description);
        if (!m.detail.empty()) lines.push_back("> " + m.detail);
    }
    lines.push_back(std::string(89, '-'));
    return join(lines);
}

} // namespace Vexa::GMConsole
