// The browser's sound device is Web Audio: SDL probes no ALSA there, so there are no ALSA
// lines to route (the web build compiles this in place of backends/sdl_audio/alsa_messages.cpp).
#include "backends/sdl_audio/alsa_messages.h"

namespace backends {

void RouteAlsaMessagesToLog() {}

} // namespace backends
