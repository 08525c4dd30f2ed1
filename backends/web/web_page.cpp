// The page's side of the web build.
#include "backends/web/web_page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>

namespace {

// The page-side functions are JavaScript: clang-format keeps out of them.
// clang-format off
// Returns a malloc'd copy of the parameter's value, or null when the address has none.
EM_JS(char*, pageParameter, (const char* name), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name));
    if (value === null) return 0;
    const size = lengthBytesUTF8(value) + 1;
    const out = _malloc(size);
    stringToUTF8(value, out, size);
    return out;
});

// The text is decoded into a JavaScript string during the call, so the pointer need not outlive
// it. On a page without Module.pitchrun the report is dropped.
EM_JS(void, pageResult, (const char* line), {
    if (Module.pitchrun) Module.pitchrun.result(UTF8ToString(line));
});

EM_JS(void, pageFrame, (double frame, double step), {
    if (Module.pitchrun) Module.pitchrun.frame(frame, step);
});

EM_JS(void, pageEnd, (const char* error), {
    if (Module.pitchrun) Module.pitchrun.end(UTF8ToString(error));
});

EM_JS(void, pageTrace, (const char* line), {
    if (Module.pitchrun) Module.pitchrun.trace(UTF8ToString(line));
});

// Holds one listener and its context; while changed is null, events are ignored.
struct VisibilityListener {
    void (*changed)(bool, void*) = nullptr;
    void* context = nullptr;
};
VisibilityListener visibility;

// Returning EM_FALSE leaves the browser's default handling of the event in place.
EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (visibility.changed) visibility.changed(e->hidden != 0, visibility.context);
    return EM_FALSE;
}

// clang-format on

} // namespace

namespace backends {

// A parameter present without a value ("?song=") gives an empty string, not nullopt. The malloc'd
// copy belongs to this function, which frees it once the text is copied.
std::optional<std::string> PageParameter(const std::string& name) {
    char* value = pageParameter(name.c_str());
    if (!value) return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

void ReportResultToPage(const std::string& line) {
    pageResult(line.c_str());
}

// The frame number crosses to JavaScript as a double, exact up to 2^53.
void ReportFrameToPage(std::int64_t frame, double stepSeconds) {
    pageFrame(static_cast<double>(frame), stepSeconds);
}

void ReportEndToPage(const std::string& error) {
    pageEnd(error.c_str());
}

void ReportTraceToPage(const std::string& line) {
    pageTrace(line.c_str());
}

const char* PagePersistentFolder() {
    return "/data";
}

// A second call replaces the first listener. The context pointer is kept, so it must stay valid
// while events can arrive. It is stored before registering, so the first event already finds it.
void OnPageVisibility(void (*changed)(bool hidden, void* context), void* context) {
    visibility = {changed, context};
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
}

} // namespace backends
