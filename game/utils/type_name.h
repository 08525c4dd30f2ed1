// The bare name of a type (its own name without the namespaces around it), used to name the
// scene objects of the singleton bases.
#pragma once

#include <string>
#include <typeinfo>

namespace Kestrune::Utils {

// "Kestrune::Utils::DoOnMainThread" -> "DoOnMainThread"; "ns::Box<ns::Item>" -> "Box<ns::Item>".
std::string BareTypeName(const std::type_info& type);
// Strips the leading namespaces of a readable type name; template arguments stay as they are.
std::string StripNamespaces(const std::string& qualified);

// The bare name of T: T's own `static constexpr const char* SingletonName` when it declares one,
// otherwise the demangled type name without namespaces.
template <class T> std::string BareTypeNameOf() {
    if constexpr (requires { T::SingletonName; })
        return std::string(T::SingletonName);
    else
        return BareTypeName(typeid(T));
}

} // namespace Kestrune::Utils
