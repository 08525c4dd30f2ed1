// The browser's sound output.
#include "backends/web/web_audio_output.h"

#include <emscripten.h>

namespace {

// The page-side functions are JavaScript: clang-format keeps out of them.
// clang-format off
// Seconds from the context's render position to what is heard now, or -1 without a context or
// a timestamp (a context not yet started reports zeros).
EM_JS(double, contextOutputDelay, (), {
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (!ctx || ctx.state !== 'running' || !ctx.getOutputTimestamp) return -1;
    const ts = ctx.getOutputTimestamp();
    if (!ts.contextTime || !ts.performanceTime) return -1;
    const heardNow = ts.contextTime + (performance.now() - ts.performanceTime) / 1000;
    return Math.max(0, ctx.currentTime - heardNow) + (ctx.baseLatency || 0);
});

// clang-format on

} // namespace

namespace backends {

double WebAudioOutput::outputLatency() const {
    const double buffers = SdlAudioOutput::outputLatency(); // the script node's two periods
    const double delay = contextOutputDelay();
    if (delay < 0) return buffers + (smoothed_ < 0 ? 0 : smoothed_);
    smoothed_ = smoothed_ < 0 ? delay : smoothed_ + 0.05 * (delay - smoothed_);
    return buffers + smoothed_;
}

} // namespace backends
