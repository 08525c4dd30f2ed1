// What a program needs to run the game's services: the `--ads` option of the command line,
// which chooses how the local mediation service fills.
//
//   sdk::ServiceOptions services = sdk::ServiceOptions::in(dataDir);
//   std::string error;
//   if (!ApplyAdsOption(adsText, services, error)) { print error; exit 2; }
//   sdk::ServiceHost host(runtime, services);   // after the runtime, before the scenes
#pragma once

#include "sdk/services.h"

#include <string>
#include <string_view>

// "fill" (the default), "nofill", "slow" or "fail-init". False, with the message in `error` and
// the options unchanged, for any other text.
bool ApplyAdsOption(std::string_view text, sdk::ServiceOptions& options, std::string& error);
