// GlobalCallFunc: a developer test behaviour that lists the operations of TestFunction and calls
// them by name. Nothing in the game calls it. The calls go through TestFunction's explicit method
// table (name, parameters with type and description, and the call itself), so "send a message by
// name" needs no reflection: an unknown name is reported, never silently ignored.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"
#include "game/utils/singleton_mono.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TestFunction;

// One parameter of a callable operation, as the method table describes it.
struct MethodParameter {
    std::string type;        // the parameter's type as a reader sees it, e.g. "string"
    std::string description; // what the caller passes
};

// One public operation of a behaviour that can be called by name.
struct MethodEntry {
    std::string name;
    std::vector<MethodParameter> parameters;
    // Called with exactly parameters.size() arguments (sendMessage checks the count).
    std::function<void(TestFunction&, const std::vector<std::string>& args)> call;
};

// The sample behaviour whose operations GlobalCallFunc lists and calls.
class TestFunction : public engine::Behaviour {
public:
    // The public operations, in declaration order.
    static const std::vector<MethodEntry>& Methods();

    // Writes "TestFunction.Test1" to the log.
    void Test1();
    // Writes "TestFunction.Test2 " followed by `text` to the log.
    void Test2(const std::string& text);
};

// Calls operation `name` of the TestFunction on `target` with `args`. Returns false, with one
// error line, when the object has no TestFunction, the name is not in the table, or the number of
// arguments does not match.
bool sendMessage(engine::GameObject& target, std::string_view name,
                 const std::vector<std::string>& args = {});

class GlobalCallFunc : public Kestrune::Utils::SingletonMono<GlobalCallFunc> {
public:
    // The object carrying the TestFunction that Test2 and Test3 send their messages to.
    engine::Ref<engine::GameObject> testFunc;

    // Writes, as errors: the number of TestFunction's operations; then for each operation its
    // name and parameter count joined by "," as a JSON string, followed by one line per parameter
    // with its type and description.
    void Test1();
    // Sends "Test1" to testFunc.
    void Test2();
    // Sends "Test2" with the argument "abcd" to testFunc.
    void Test3();
};
