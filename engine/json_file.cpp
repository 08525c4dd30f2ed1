// A JSON parse with a depth bound, refusing duplicate keys and numbers out of range.
#include "engine/json_file.h"

#include <cmath>
#include <unordered_set>
#include <vector>

namespace engine {

nlohmann::ordered_json parseJson(std::string_view text, const std::string& source) {
    using json = nlohmann::ordered_json;
    // The keys seen in each object being read, innermost last.
    std::vector<std::unordered_set<std::string>> keys;
    const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            if (depth >= kMaxJsonDepth)
                throw JsonError(source + ": nests deeper than " + std::to_string(kMaxJsonDepth) +
                                " levels of objects and lists");
            if (event == json::parse_event_t::object_start) keys.emplace_back();
            break;
        case json::parse_event_t::object_end:
            if (!keys.empty()) keys.pop_back();
            break;
        case json::parse_event_t::key:
            if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
                throw JsonError(source + ": the key \"" + parsed.get<std::string>() +
                                "\" appears twice in one object");
            break;
        case json::parse_event_t::value:
            if (parsed.is_number_float() && !std::isfinite(parsed.get<double>()))
                throw JsonError(source + ": holds a number beyond the range of a double " +
                                "(about 1.8e308)");
            break;
        case json::parse_event_t::array_end:
            break;
        }
        return true;
    };
    try {
        return json::parse(text, check);
    } catch (const json::out_of_range& e) {
        // "number overflow parsing '1e400'": a number no double holds.
        std::string what = e.what();
        const auto quote = what.find('\'');
        throw JsonError(
            source + ": holds a number beyond the range of a double" +
            (quote == std::string::npos ? std::string() : " (" + what.substr(quote) + ")"));
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> the part
        // after the bracketed id, which says where and what.
        if (const auto close = what.find("] "); close != std::string::npos)
            what = what.substr(close + 2);
        throw JsonError(source + ": not valid JSON (" + what + ")");
    }
}

} // namespace engine
