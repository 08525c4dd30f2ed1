// The installed static classes, by name, behind one lock.
#include "sdk/java_bridge.h"

#include <mutex>

namespace sdk {

// Keeps the installed classes in one registry shared by the process and guarded by its mutex.
// Installing stores a class under its name with a fresh id and returns a connection that removes
// it by that id. A handle looks the class up once and keeps a weak reference, which each call
// turns into a strong one before running the method outside the lock.
struct JavaClass::Class {
    std::string name;
    JavaMethods methods;
};

namespace {

struct Installed {
    int id;
    std::shared_ptr<const JavaClass::Class> cls;
};

// The registry outlives every connection that refers to it (connections hold it weakly).
struct Registry {
    std::mutex mutex;
    std::map<std::string, Installed, std::less<>> classes;
    int nextId = 1;
};

std::shared_ptr<Registry>& registry() {
    static auto r = std::make_shared<Registry>();
    return r;
}

void uninstall(const std::shared_ptr<void>& state, int id) {
    auto* r = static_cast<Registry*>(state.get());
    std::lock_guard lock(r->mutex);
    // Matching by id protects a replacement: if id 2 has taken over the name from id 1,
    // disconnecting the first connection finds nothing to remove.
    std::erase_if(r->classes, [id](const auto& entry) { return entry.second.id == id; });
}

[[noreturn]] void classNotFound(std::string_view name) {
    throw ServiceError("java.lang.ClassNotFoundException: " + std::string(name));
}

} // namespace

Connection installJavaClass(std::string className, JavaMethods methods) {
    const std::shared_ptr<Registry>& r = registry();
    std::lock_guard lock(r->mutex);
    const int id = r->nextId++;
    auto cls = std::make_shared<JavaClass::Class>(JavaClass::Class{className, std::move(methods)});
    // Replacing an entry drops the registry's hold on the old class. Handles opened on it do not
    // move to the new one; they raise the class error once no running call keeps the old class
    // alive.
    r->classes.insert_or_assign(std::move(className), Installed{id, std::move(cls)});
    return Connection(r, &uninstall, id);
}

bool isJavaClassInstalled(std::string_view className) {
    const std::shared_ptr<Registry>& r = registry();
    std::lock_guard lock(r->mutex);
    return r->classes.find(className) != r->classes.end();
}

JavaClass::JavaClass(std::string_view className) : name_(className) {
    const std::shared_ptr<Registry>& r = registry();
    std::lock_guard lock(r->mutex);
    auto it = r->classes.find(className);
    if (it == r->classes.end()) classNotFound(className);
    // Only a weak reference is kept, so an open handle does not keep a removed class installed.
    class_ = it->second.cls;
}

void JavaClass::callStatic(std::string_view method, const JavaArgs& args) const {
    invoke(method, args);
}

JavaValue JavaClass::invoke(std::string_view method, const JavaArgs& args) const {
    // The strong reference keeps the methods alive until the call returns, even if the class is
    // removed meanwhile. Since no lock is held, the method may itself install or open classes.
    const std::shared_ptr<const Class> cls = class_.lock();
    if (!cls) classNotFound(name_);
    auto it = cls->methods.find(method);
    if (it == cls->methods.end())
        throw ServiceError("java.lang.NoSuchMethodError: no static method \"" +
                           std::string(method) + "\" in " + name_);
    return it->second(args);
}

} // namespace sdk
