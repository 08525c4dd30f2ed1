// ALSA's own error lines ("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'", about
// nine on a machine without a sound card) go to the game's log instead of the terminal. SDL
// probes ALSA while it looks for a sound device; what the player is told is one line of ours.
#pragma once

namespace backends {

// Installs the handler (once; later calls do nothing). Thread-safe.
void RouteAlsaMessagesToLog();

} // namespace backends
