// ConsoleCommands: the developer console's command runner. Commands are registered explicitly
// (C++ has no reflection): each overload with its method name, parameter types and names, a
// one-line description and an optional detail text. A command's name is its method name in lower
// case; overloads share it.
//
//   ConsoleCommands::AddCommand(ConsoleCommands::Method<GMCommand, int>(
//       "Quality", &GMCommand::Quality, &gm, {"value"}, "Change current quality settings."));
//   std::string out = ConsoleCommands::ExecuteCommand("quality 2");
//
// A command line is the command's name (any case) and its parameters separated by spaces; a
// parameter holding spaces is enclosed in double quotes. Parameters convert to int and floating
// numbers in the usual decimal form, to bool from true/yes/on/1 and false/no/off/0, and to text
// as typed. The first overload whose parameters all convert runs. Frame thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

namespace Vexa::GMConsole {

// A parameter value after conversion.
using CommandValue = std::variant<int, float, double, bool, std::string>;
using CommandArgs = std::vector<CommandValue>;

// What a parameter converts to; Unsupported never converts (such a method is listed, but no
// command line matches it).
enum class ParameterType { Int, Float, Double, Bool, String, Unsupported };

struct CommandParameter {
    ParameterType type = ParameterType::String;
    std::string typeName; // shown in the help: "int", "float", "double", "bool", "string"
    std::string name;
};

struct CommandMethod {
    std::string methodName; // as declared, e.g. "Quality"
    std::vector<CommandParameter> parameters;
    std::string description;
    std::string detail; // may be empty
    std::function<std::string(const CommandArgs&)> invoke;
};

class ConsoleCommands {
public:
    // Registers one overload under the lower-case method name, after the ones already there.
    static void AddCommand(CommandMethod method);
    // Registers every command a provider describes: T::CommandMethods(instance).
    template <class T> static void AddCommandProvider(T* instance) {
        for (CommandMethod& m : T::CommandMethods(instance))
            AddCommand(std::move(m));
    }
    // Forgets every command (tests, and a program starting over).
    static void Clear();
    static bool HasCommand(std::string_view name);

    // Writes "Execute:" + cmd (information) and runs it: its result text, "Unknown command ...",
    // "Could not find matching parameter list ...", or "ERROR: " + the message of what it raised.
    static std::string ExecuteCommand(std::string_view cmd);

    static std::string GetAllCommandHelps();
    static std::string GetCommandHelp(std::string_view command);

    // The words of a command line: separated by spaces, double quotes keep spaces together (and
    // are taken off). `typed` receives each word as it was typed, quotes included.
    static std::vector<std::string> SplitCommandLine(std::string_view line,
                                                     std::vector<std::string>* typed = nullptr);

    // Builds an overload from a member function: the parameter types come from its signature.
    template <class T, class... A>
    static CommandMethod Method(std::string methodName, std::string (T::*fn)(A...), T* self,
                                std::vector<std::string> parameterNames, std::string description,
                                std::string detail = {}) {
        CommandMethod m{std::move(methodName), {}, std::move(description), std::move(detail), {}};
        std::size_t i = 0;
        (m.parameters.push_back(ParameterOf<std::decay_t<A>>(
             i < parameterNames.size() ? parameterNames[i++] : "arg" + std::to_string(i++))),
         ...);
        m.invoke = [self, fn](const CommandArgs& args) {
            return Call<T, A...>(self, fn, args, std::index_sequence_for<A...>{});
        };
        return m;
    }

private:
    template <class P> static CommandParameter ParameterOf(std::string name) {
        if constexpr (std::is_same_v<P, int>)
            return {ParameterType::Int, "int", std::move(name)};
        else if constexpr (std::is_same_v<P, float>)
            return {ParameterType::Float, "float", std::move(name)};
        else if constexpr (std::is_same_v<P, double>)
            return {ParameterType::Double, "double", std::move(name)};
        else if constexpr (std::is_same_v<P, bool>)
            return {ParameterType::Bool, "bool", std::move(name)};
        else if constexpr (std::is_same_v<P, std::string>)
            return {ParameterType::String, "string", std::move(name)};
        else
            return {ParameterType::Unsupported, typeid(P).name(), std::move(name)};
    }

    template <class T, class... A, std::size_t... I>
    static std::string Call(T* self, std::string (T::*fn)(A...), const CommandArgs& args,
                            std::index_sequence<I...>) {
        return (self->*fn)(ArgAs<std::decay_t<A>>(args[I])...);
    }
    template <class P> static P ArgAs(const CommandValue& v) {
        if constexpr (std::is_constructible_v<CommandValue, P>)
            return std::get<P>(v);
        else
            return P{}; // never reached: an unsupported parameter matches no command line
    }
};

} // namespace Vexa::GMConsole
