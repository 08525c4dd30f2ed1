// Fuzzes the developer console's command line: splitting into words and running a line against
// commands of every parameter type. A line must split into words without spaces outside quotes
// and run to a result text; nothing may escape and nothing may crash.
//
// With the fuzz preset built:
//   mkdir -p corpus-cl && build-fuzz/fuzz_console_command_line -max_total_time=600 corpus-cl
#include "engine/log.h"
#include "game/console/console_commands.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace GC = Vexa::GMConsole;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Commands of every kind of parameter; each echoes what it was given.
struct Echo {
    std::string none() { return "none"; }
    std::string whole(int v) { return std::to_string(v); }
    std::string real(float v) { return std::to_string(v); }
    std::string precise(double v) { return std::to_string(v); }
    std::string flag(bool v) { return v ? "yes" : "no"; }
    std::string text(std::string v) { return v; }
    std::string mixed(int a, std::string b, bool c) {
        return std::to_string(a) + b + (c ? "1" : "0");
    }
    std::string raises(int) { throw std::runtime_error("raised"); }
};

Echo echo;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogToStderr(false);
    using C = GC::ConsoleCommands;
    C::Clear();
    C::AddCommand(C::Method("None", &Echo::none, &echo, {}, "no parameters"));
    C::AddCommand(C::Method("Value", &Echo::whole, &echo, {"v"}, "int"));
    C::AddCommand(C::Method("Value", &Echo::real, &echo, {"v"}, "float"));
    C::AddCommand(C::Method("Value", &Echo::precise, &echo, {"v"}, "double"));
    C::AddCommand(C::Method("Value", &Echo::flag, &echo, {"v"}, "bool"));
    C::AddCommand(C::Method("Value", &Echo::text, &echo, {"v"}, "string"));
    C::AddCommand(C::Method("Mixed", &Echo::mixed, &echo, {"a", "b", "c"}, "three"));
    C::AddCommand(C::Method("Raises", &Echo::raises, &echo, {"v"}, "throws"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using C = GC::ConsoleCommands;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> typed;
    const std::vector<std::string> words = C::SplitCommandLine(line, &typed);
    check(words.size() == typed.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Quotes are only ever taken off: a word is never longer than it was typed.
        check(words[i].size() <= typed[i].size());
        if (typed[i].find('"') == std::string::npos) {
            check(words[i] == typed[i]);
            check(words[i].find(' ') == std::string::npos);
        }
    }
    (void)C::ExecuteCommand(line);
    if (!words.empty()) (void)C::GetCommandHelp(words.front());
    return 0;
}
