// The bridge to platform classes with static methods, addressed by class name and method name,
// as the game calls an Android Java class. A class is installed by whatever stands behind it
// (the local in-house ads plugin, a test); the game opens a handle by name and calls its static
// methods with text arguments.
//
//   sdk::JavaClass plugin("com.kestrune.inhouseads2.InHouseAdsPlugin");
//   plugin.callStatic("SetAdsId", {id});
//   int ok = plugin.callStatic<int>("ActiveZelto", {text});
//
// Opening a class that is not installed raises ServiceError "java.lang.ClassNotFoundException:
// <name>"; calling a method the class does not have raises "java.lang.NoSuchMethodError: <name>";
// a handle whose class was removed since raises the class error again. What a method raises
// reaches the caller. Installing, opening and calling are safe from any thread; a method runs on
// the calling thread without any lock held.
#pragma once

#include "sdk/service_error.h"
#include "sdk/signal.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sdk {

// Arguments of a static call: every method the game calls takes texts or nothing.
using JavaArgs = std::vector<std::string>;
// What a static method returns: nothing, an int or a text.
using JavaValue = std::variant<std::monostate, int, std::string>;
using JavaStaticMethod = std::function<JavaValue(const JavaArgs& args)>;
using JavaMethods = std::map<std::string, JavaStaticMethod, std::less<>>;

// Installs a class under `className` until the returned connection is destroyed or
// disconnected. A class installed again under the same name replaces the earlier one.
[[nodiscard]] Connection installJavaClass(std::string className, JavaMethods methods);
bool isJavaClassInstalled(std::string_view className);

class JavaClass {
public:
    // Opens the installed class; raises ServiceError when there is none.
    explicit JavaClass(std::string_view className);

    const std::string& name() const { return name_; }

    // Calls a static method and ignores what it returns.
    void callStatic(std::string_view method, const JavaArgs& args = {}) const;
    // Calls a static method returning R (int or std::string); raises ServiceError when the
    // method returns another kind of value.
    template <class R> R callStatic(std::string_view method, const JavaArgs& args = {}) const {
        JavaValue v = invoke(method, args);
        if (auto* r = std::get_if<R>(&v)) return std::move(*r);
        throw ServiceError("java.lang.ClassCastException: " + std::string(method) +
                           " returned another type");
    }

    struct Class; // the installed methods

private:
    JavaValue invoke(std::string_view method, const JavaArgs& args) const;

    std::string name_;
    std::weak_ptr<const Class> class_;
};

} // namespace sdk
