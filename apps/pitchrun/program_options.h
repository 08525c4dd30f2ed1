// Options that other parts of the game add to pitchrun's command line (the ad stand-in's fill
// mode, the developer console, ...). A file in apps/pitchrun/ registers one at start-up:
//
//   namespace {
//   std::string mode = "fill";
//   const ProgramOptionRegistration ads{{
//       [](CLI::App& app) { app.add_option("--ads", mode, "..."); },
//       [](HeadlessGameOptions& game, std::string& error) {
//           return ApplyAdsOption(mode, game.services, error);
//       }}};
//   } // namespace
//
// `add` declares the options before parsing; `apply` runs after parsing, before the session
// starts, and returns false with a message in `error` for a bad value (the program then exits
// non-zero).
#pragma once

#include "session/headless_game.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

struct ProgramOption {
    std::function<void(CLI::App&)> add;
    std::function<bool(HeadlessGameOptions&, std::string& error)> apply;
};

// The registered options, in registration order.
std::vector<ProgramOption>& ProgramOptions();

struct ProgramOptionRegistration {
    explicit ProgramOptionRegistration(ProgramOption option) {
        ProgramOptions().push_back(std::move(option));
    }
};
