// Demangling of type names for the singleton bases' object names.
#include "game/utils/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Kestrune::Utils {

std::string StripNamespaces(const std::string& qualified) {
    // The last "::" outside template brackets starts the bare name.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < qualified.size(); ++i) {
        char c = qualified[i];
        if (c == '<' || c == '(')
            ++depth;
        else if ((c == '>' || c == ')') && depth > 0)
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return qualified.substr(start);
}

std::string BareTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    return StripNamespaces(name);
}

} // namespace Kestrune::Utils
