// ALSA's error lines, routed to the game's log.
#include "backends/sdl_audio/alsa_messages.h"

#include "engine/log.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace backends {

namespace {

// libasound's error handler: printf-style, with the place in ALSA's sources that reported it.
void toLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::string message = std::string("Audio: ALSA: ") + text;
    if (err != 0) message += std::string(": ") + snd_strerror(err);
    if (file && function)
        message += " (" + std::string(file) + ":" + std::to_string(line) + ", " + function + ")";
    engine::logInfo(message);
}

} // namespace

void RouteAlsaMessagesToLog() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&toLog); });
}

} // namespace backends
