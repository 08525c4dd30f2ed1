// The browser's sound output: SDL2's Emscripten audio (a Web Audio context whose script node
// pulls the engine's mixer on the page's thread), with the latency from the context's own output
// timestamp instead of the desktop's fixed two periods. The context reports which moment of its
// timeline is being heard (getOutputTimestamp) against the moment it is rendering
// (currentTime); that gap, the context's base latency and the script node's two buffers are the
// time from a frame being consumed to it being heard, so the run locks to what is heard as on
// the desktop.
//
// Browsers start a context suspended until the page is touched; the page's script resumes it on
// the first touch, click or key (web/page.js). Until then the stream stands still, and so does
// the music clock.
#pragma once

#include "backends/sdl_audio/sdl_audio_output.h"

namespace backends {

class WebAudioOutput : public SdlAudioOutput {
public:
    double outputLatency() const override;
    std::string name() const override { return "web audio"; }

private:
    mutable double smoothed_ = -1; // seconds; the timestamps move in render quanta
};

} // namespace backends
