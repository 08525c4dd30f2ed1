// A JSON parse with a depth bound, refusing duplicate keys and numbers out of range: nlohmann's
// own DOM builder, with the checks at its events (a SAX parse, so that a document of 100,000
// entries costs no callback per value).
#include "engine/json_file.h"

#include "engine/regular_file.h"

#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {
namespace {

using json = nlohmann::ordered_json;
using DomBuilder = nlohmann::detail::json_sax_dom_parser<json>;

// The parser is a template over its handler type, so the methods here hide the base's without
// being virtual. Each one checks first and then passes the event on; events not named here go
// straight to the base.
class CheckingBuilder : public DomBuilder {
public:
    CheckingBuilder(json& result, const std::string& source)
        : DomBuilder(result, true), source_(source) {}

    bool start_object(std::size_t elements) {
        enter();
        keys_.emplace_back();
        return DomBuilder::start_object(elements);
    }
    bool end_object() {
        --depth_;
        keys_.pop_back();
        return DomBuilder::end_object();
    }
    bool start_array(std::size_t elements) {
        enter();
        return DomBuilder::start_array(elements);
    }
    bool end_array() {
        --depth_;
        return DomBuilder::end_array();
    }
    // The set at the back belongs to the object being read, so the same key in a nested or sibling
    // object is no duplicate.
    bool key(json::string_t& name) {
        if (!keys_.back().insert(name).second)
            throw JsonError(source_ + ": the key \"" + name + "\" appears twice in one object");
        return DomBuilder::key(name);
    }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        if (!std::isfinite(value))
            throw JsonError(source_ + ": holds a number beyond the range of a double (" + text +
                            ")");
        return DomBuilder::number_float(value, text);
    }
    bool parse_error(std::size_t /*position*/, const std::string& token,
                     const nlohmann::detail::exception& e) {
        throwParseError(source_, token, e);
        return false;
    }

    // Static so that ListReader words its errors the same way. It always throws, so a parse never
    // ends by a false return from parse_error().
    [[noreturn]] static void throwParseError(const std::string& source, const std::string& token,
                                             const nlohmann::detail::exception& e) {
        const std::string& source_ = source;
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> the part
        // after the bracketed id, which says where and what.
        if (const auto close = what.find("] "); close != std::string::npos)
            what = what.substr(close + 2);
        // The parser reports a number such as 1e999 as a parse error too; it gets the wording of
        // number_float() instead of "not valid JSON".
        if (what.find("number overflow") != std::string::npos)
            throw JsonError(source_ + ": holds a number beyond the range of a double (" + token +
                            ")");
        throw JsonError(source_ + ": not valid JSON (" + what + ")");
    }

private:
    // Runs before the base sees the container, so one too deep is never built: 64 nested lists
    // pass, the 65th throws.
    void enter() {
        if (++depth_ > kMaxJsonDepth)
            throw JsonError(source_ + ": nests deeper than " + std::to_string(kMaxJsonDepth) +
                            " levels of objects and lists");
    }
    const std::string& source_;
    int depth_ = 0;
    // The keys seen in each object being read, innermost last.
    std::vector<std::unordered_set<std::string>> keys_;
};

} // namespace

nlohmann::ordered_json parseJson(std::string_view text, const std::string& source) {
    json result;
    CheckingBuilder builder(result, source);
    // The returned bool can be dropped, as each refusal arrives as an exception; the partly built
    // result is then discarded.
    json::sax_parse(text, &builder);
    return result;
}

namespace {

// The checks of CheckingBuilder without a document, except for the entries of the list, each
// built by a DomBuilder of its own and handed over when complete.
class ListReader {
public:
    ListReader(const std::string& source, const std::string& listKey,
               const std::function<void(json&, std::size_t)>& onEntry)
        : source_(source), listKey_(listKey), onEntry_(onEntry) {}

    bool null() {
        return value([](DomBuilder& b) { return b.null(); });
    }
    bool boolean(bool v) {
        return value([&](DomBuilder& b) { return b.boolean(v); });
    }
    bool number_integer(json::number_integer_t v) {
        return value([&](DomBuilder& b) { return b.number_integer(v); });
    }
    bool number_unsigned(json::number_unsigned_t v) {
        return value([&](DomBuilder& b) { return b.number_unsigned(v); });
    }
    bool number_float(json::number_float_t v, const json::string_t& text) {
        if (!std::isfinite(v))
            throw JsonError(source_ + ": holds a number beyond the range of a double (" + text +
                            ")");
        return value([&](DomBuilder& b) { return b.number_float(v, text); });
    }
    bool string(json::string_t& v) {
        return value([&](DomBuilder& b) { return b.string(v); });
    }
    // JSON text has no binary values; the parser's handler interface asks for the method all the
    // same.
    bool binary(json::binary_t& v) {
        return value([&](DomBuilder& b) { return b.binary(v); });
    }

    bool start_object(std::size_t elements) {
        if (depth_ == 0) sawObject_ = true;
        // Asked before enter(), since startsEntry() looks for the list's own depth, 2, and the
        // entry's container raises it to 3.
        const bool opensEntry = startsEntry();
        enter();
        keys_.emplace_back();
        if (depth_ == 2) pendingList_ = false; // the list key names an object
        if (opensEntry) begin();
        return !builder_ || builder_->start_object(elements);
    }
    bool end_object() {
        keys_.pop_back();
        return leave([](DomBuilder& b) { return b.end_object(); });
    }
    bool start_array(std::size_t elements) {
        const bool opensEntry = startsEntry();
        enter();
        if (depth_ == 2 && pendingList_) {
            inList_ = true;
            sawList_ = true;
            pendingList_ = false;
            return true;
        }
        if (opensEntry) begin();
        return !builder_ || builder_->start_array(elements);
    }
    bool end_array() {
        // Only the list's own end comes here. It was never given to a builder, so it must not go
        // through leave() as an entry's end does.
        if (depth_ == 2 && inList_ && !builder_) {
            inList_ = false;
            --depth_;
            return true;
        }
        return leave([](DomBuilder& b) { return b.end_array(); });
    }
    bool key(json::string_t& name) {
        if (!keys_.back().insert(name).second)
            throw JsonError(source_ + ": the key \"" + name + "\" appears twice in one object");
        // True only until the value of this key begins; that value then either opens the list or
        // clears the flag.
        if (depth_ == 1) pendingList_ = name == listKey_;
        return !builder_ || builder_->key(name);
    }
    bool parse_error(std::size_t /*position*/, const std::string& token,
                     const nlohmann::detail::exception& e) {
        CheckingBuilder::throwParseError(source_, token, e);
        return false;
    }

    // Call after the parse has succeeded. An empty list passes, since sawList_ is set at its
    // opening bracket; a top-level array or a "songs" that holds a number does not.
    void finish() const {
        if (!sawObject_ || !sawList_)
            throw JsonError(source_ + ": expected an object with a \"" + listKey_ + "\" array");
    }

private:
    bool startsEntry() const { return inList_ && depth_ == 2 && !builder_; }
    void enter() {
        if (++depth_ > kMaxJsonDepth)
            throw JsonError(source_ + ": nests deeper than " + std::to_string(kMaxJsonDepth) +
                            " levels of objects and lists");
    }
    // The builder writes into entry_ by reference, so entry_ is emptied first and must stay in
    // place while the builder lives.
    void begin() {
        entry_ = json();
        builder_.emplace(entry_, true);
    }
    // The builder goes first, because it points into entry_, which the callback may change or move
    // from. Clearing entry_ afterwards keeps at most one entry in memory here.
    void hand() {
        builder_.reset();
        onEntry_(entry_, index_++);
        entry_ = json();
    }
    template <class Event> bool value(Event&& event) {
        if (depth_ == 1) pendingList_ = false; // the list key names no list
        if (builder_) return event(*builder_);
        if (inList_ && depth_ == 2) {
            begin();
            event(*builder_);
            hand();
        }
        return true;
    }
    // The depth is lowered first, so 2 afterwards means that the entry itself has closed; a list
    // nested in it ends at 3 or more and only passes its event on. The event goes before hand(),
    // which destroys the builder.
    template <class Event> bool leave(Event&& event) {
        --depth_;
        if (!builder_) return true;
        const bool ok = event(*builder_);
        if (depth_ == 2) hand();
        return ok;
    }

    // References to the caller's arguments: a reader must not outlive the call that made it.
    const std::string& source_;
    const std::string& listKey_;
    const std::function<void(json&, std::size_t)>& onEntry_;
    int depth_ = 0;
    bool sawObject_ = false, pendingList_ = false, inList_ = false, sawList_ = false;
    std::vector<std::unordered_set<std::string>> keys_;
    json entry_;
    std::optional<DomBuilder> builder_;
    std::size_t index_ = 0;
};

} // namespace

// Entries are handed over before the rest of the text is checked, so onEntry may have run many
// times when an error further down throws. A caller that needs all or nothing has to drop what it
// collected.
void parseJsonList(std::string_view text, const std::string& source, const std::string& listKey,
                   const std::function<void(json&, std::size_t)>& onEntry) {
    ListReader reader(source, listKey, onEntry);
    json::sax_parse(text, &reader);
    reader.finish();
}

void parseJsonListFile(const std::filesystem::path& file, std::size_t maxBytes,
                       const std::string& what, const std::string& source,
                       const std::string& listKey,
                       const std::function<void(json&, std::size_t)>& onEntry) {
    RegularFileBuffer in;
    std::string error;
    if (!in.open(file, maxBytes, what, error)) throw std::runtime_error(error);
    ListReader reader(source, listKey, onEntry);
    try {
        json::sax_parse(std::istreambuf_iterator<char>(&in), std::istreambuf_iterator<char>(),
                        &reader);
    } catch (const JsonError&) {
        // A read that stopped early reads as a document cut short: the read's fault is the cause.
        if (!in.fault().empty()) throw std::runtime_error(in.fault());
        throw;
    }
    // The text can be complete JSON although the read failed after it, so the fault is checked on
    // success too, and before finish(), so that a failed read is not reported as a missing list.
    if (!in.fault().empty()) throw std::runtime_error(in.fault());
    reader.finish();
}

} // namespace engine
