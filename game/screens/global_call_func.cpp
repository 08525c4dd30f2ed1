// GlobalCallFunc and TestFunction: the method table and the calls made through it.
#include "game/screens/global_call_func.h"

#include "engine/log.h"

#include <nlohmann/json.hpp>

#include <string>

// Keeps a table of operations that can be called by name and makes calls through it. sendMessage
// finds the TestFunction on the target, looks up the name, checks the argument count and only then
// calls. GlobalCallFunc lists the table or sends one of two fixed messages.
const std::vector<MethodEntry>& TestFunction::Methods() {
    // An operation needs an entry here to be callable by name. Its parameter list must cover every
    // argument its lambda reads, because sendMessage checks the count against that list alone.
    static const std::vector<MethodEntry> methods = {
        {"Test1", {}, [](TestFunction& f, const std::vector<std::string>&) { f.Test1(); }},
        {"Test2",
         {{"string", "text written to the log after the operation's name"}},
         [](TestFunction& f, const std::vector<std::string>& args) { f.Test2(args.at(0)); }},
    };
    return methods;
}

void TestFunction::Test1() {
    engine::logInfo("TestFunction.Test1");
}

void TestFunction::Test2(const std::string& text) {
    engine::logInfo("TestFunction.Test2 " + text);
}

bool sendMessage(engine::GameObject& target, std::string_view name,
                 const std::vector<std::string>& args) {
    auto* receiver = target.getComponent<TestFunction>();
    if (!receiver) {
        engine::logError("SendMessage " + std::string(name) + " has no receiver on '" +
                         target.name() + "'");
        return false;
    }
    // The first entry with the name decides. A wrong count ends the search, so a second entry of
    // the same name would not be reached.
    for (const MethodEntry& m : TestFunction::Methods()) {
        if (m.name != name) continue;
        if (m.parameters.size() != args.size()) {
            engine::logError("SendMessage " + m.name + " takes " +
                             std::to_string(m.parameters.size()) + " argument(s), got " +
                             std::to_string(args.size()));
            return false;
        }
        m.call(*receiver, args);
        return true;
    }
    engine::logError("SendMessage " + std::string(name) + " has no receiver on '" + target.name() +
                     "'");
    return false;
}

void GlobalCallFunc::Test1() {
    const auto& methods = TestFunction::Methods();
    engine::logError(std::to_string(methods.size()));
    for (const MethodEntry& m : methods) {
        // dump adds the JSON quotes, so the entry for Test2 is logged as "Test2,1" with the quotes
        // included.
        engine::logError(nlohmann::json(m.name + "," + std::to_string(m.parameters.size())).dump());
        for (const MethodParameter& p : m.parameters)
            engine::logError(p.type + " " + p.description);
    }
}

void GlobalCallFunc::Test2() {
    // The result can be dropped because sendMessage logs its own failures.
    if (auto* target = testFunc.get())
        sendMessage(*target, "Test1");
    else
        engine::logError("GlobalCallFunc: testFunc is not set");
}

void GlobalCallFunc::Test3() {
    if (auto* target = testFunc.get())
        sendMessage(*target, "Test2", {"abcd"});
    else
        engine::logError("GlobalCallFunc: testFunc is not set");
}
