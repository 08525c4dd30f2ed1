// What Emscripten 3.1.6's C++ library lacks of C++20, included ahead of every source of the
// browser build: std::make_unique_for_overwrite, and floating-point std::to_chars and
// std::from_chars (it declares them for integers only).
// to_chars without a format gives the shortest text that reads back to the same value (the
// standard's promise), written as printf's %g does; with a precision, as %.*g / %.*f / %.*e.
// from_chars reads as strtod does in the "C" locale (the only one the build has), with the
// standard's rules: no leading '+' or spaces, no hexadecimal prefix, ERANGE as result_out_of_range.
#pragma once
#ifdef __cplusplus

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

namespace std {

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}
template <class T>
requires(!is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() {
    return unique_ptr<T>(new T);
}
#endif

namespace web_charconv {

inline to_chars_result copyOut(char* first, char* last, const char* text, int n) {
    if (n < 0 || n > last - first) return {last, errc::value_too_large};
    std::memcpy(first, text, static_cast<size_t>(n));
    return {first + n, errc{}};
}

template <class F> to_chars_result shortest(char* first, char* last, F value) {
    char buf[64];
    int n = 0;
    for (int precision = 1; precision <= 17; ++precision) {
        n = std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
        if (static_cast<F>(std::strtod(buf, nullptr)) == value) break;
    }
    return copyOut(first, last, buf, n);
}

template <class F>
to_chars_result withPrecision(char* first, char* last, F value, chars_format fmt, int precision) {
    const char* spec = fmt == chars_format::fixed        ? "%.*f"
                       : fmt == chars_format::scientific ? "%.*e"
                                                         : "%.*g";
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, spec, precision, static_cast<double>(value));
    return copyOut(first, last, buf, n);
}

template <class F> from_chars_result read(const char* first, const char* last, F& value) {
    if (first == last || *first == '+' || *first == ' ' || *first == '\t')
        return {first, errc::invalid_argument};
    const char* digits = first + (*first == '-' ? 1 : 0);
    if (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        // The standard reads "0x1" as 0 followed by "x1".
        value = *first == '-' ? -F(0) : F(0);
        return {digits + 1, errc{}};
    }
    const std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    const char* ptr = first + (end - text.c_str());
    if (errno == ERANGE) return {ptr, errc::result_out_of_range};
    value = static_cast<F>(d);
    return {ptr, errc{}};
}

} // namespace web_charconv

inline to_chars_result to_chars(char* first, char* last, double value) {
    return web_charconv::shortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, float value) {
    return web_charconv::shortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt,
                                int precision) {
    return web_charconv::withPrecision(first, last, value, fmt, precision);
}
inline to_chars_result to_chars(char* first, char* last, float value, chars_format fmt,
                                int precision) {
    return web_charconv::withPrecision(first, last, value, fmt, precision);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
    return web_charconv::read(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
    return web_charconv::read(first, last, value);
}

} // namespace std

#endif
