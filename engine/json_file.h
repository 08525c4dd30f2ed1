// Parsing JSON that the player or the world controls (catalogues, build settings). Beyond
// nlohmann's own checks, a document is refused, with a message naming the source and the rule,
// when it
//   - nests deeper than kMaxJsonDepth (a deeply nested file would exhaust the stack of any
//     recursive walk over it: dumping, comparing, copying),
//   - gives one key twice in an object (nlohmann keeps the last one silently: a file with two
//     "songs" lists would lose the first one's entries when written again),
//   - holds a number beyond a double's range (it reads as infinity and would be written back as
//     null).
// Keys keep the file's order (ordered_json), so a document written back reads as it was.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

constexpr int kMaxJsonDepth = 64;

struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The document, or a JsonError "SOURCE: not valid JSON (...)" / "SOURCE: ... nests deeper than
// 64 levels" / "SOURCE: the key \"songs\" appears twice in one object" / ...
nlohmann::ordered_json parseJson(std::string_view text, const std::string& source);
// The same checks on a document {"KEY": [ENTRY, ...], ...} whose list is handed over one entry
// at a time, as each is read (`onEntry(entry, index)`), and never held whole: a catalogue of
// 100,000 songs costs the memory of its songs, not of its document as well. Throws JsonError
// as parseJson does, and when the document is not an object whose `listKey` is a list.
void parseJsonList(std::string_view text, const std::string& source, const std::string& listKey,
                   const std::function<void(nlohmann::ordered_json&, std::size_t)>& onEntry);

// parseJsonList over a regular file read in pieces (engine/regular_file.h): neither the
// document nor its text is held whole. Throws std::runtime_error naming the file when it cannot
// be read (missing, not a regular file, larger than `maxBytes`, a failed read), JsonError as
// parseJsonList does.
void parseJsonListFile(const std::filesystem::path& file, std::size_t maxBytes,
                       const std::string& what, const std::string& source,
                       const std::string& listKey,
                       const std::function<void(nlohmann::ordered_json&, std::size_t)>& onEntry);

} // namespace engine
