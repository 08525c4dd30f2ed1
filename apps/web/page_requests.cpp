// Web requests the page's script makes through the game's own transport (pitchrun.request): a
// test drives the browser's fetch with them, as the game's downloads use it, and reads what the
// game would see. The engine's frames move them on (WebRequest::updateAll), as any request.
#include "engine/web_request.h"

#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

namespace {

std::map<int, std::shared_ptr<engine::WebRequest>>& requests() {
    static std::map<int, std::shared_ptr<engine::WebRequest>> all;
    return all;
}

} // namespace

extern "C" {

// Starts a GET of `url` with the given limits in seconds (a negative one keeps the default);
// returns the request's number.
EMSCRIPTEN_KEEPALIVE int pitchrun_request_start(const char* url, double timeout,
                                                double connectTimeout, double lowSpeedTime,
                                                double lowSpeedBytes) {
    static int next = 0;
    engine::WebRequestOptions options;
    if (timeout >= 0) options.timeout = timeout;
    if (connectTimeout >= 0) options.connectTimeout = connectTimeout;
    if (lowSpeedTime >= 0) options.lowSpeedTime = lowSpeedTime;
    if (lowSpeedBytes >= 0) options.lowSpeedBytes = static_cast<long>(lowSpeedBytes);
    requests()[++next] = engine::WebRequest::get(url, options);
    return next;
}

// What the game sees of request `id`, as JSON: done, progress, received, length, code, error,
// size (of the body) and sum (the body's bytes added up, to compare with what was served).
EMSCRIPTEN_KEEPALIVE const char* pitchrun_request_state(int id) {
    static std::string text;
    const auto it = requests().find(id);
    if (it == requests().end()) return "{}";
    const engine::WebRequest& r = *it->second;
    std::uint64_t sum = 0;
    for (const std::uint8_t b : r.bytes())
        sum += b;
    text = nlohmann::json{{"done", r.isDone()},
                          {"progress", r.progress()},
                          {"received", r.bytesReceived()},
                          {"length", r.contentLength()},
                          {"code", r.responseCode()},
                          {"error", r.error()},
                          {"size", r.bytes().size()},
                          {"sum", sum},
                          {"active", engine::WebRequest::activeCount()}}
               .dump();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void pitchrun_request_abort(int id) {
    if (const auto it = requests().find(id); it != requests().end()) it->second->abort();
}

} // extern "C"
