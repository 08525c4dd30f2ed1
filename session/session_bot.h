// The autoplay bot on a game: before each frame it publishes what the player sees
// (PlayViewPublisher), lets the bot act on it, and reads the result of each run the bot notes.
//
//   SessionBot bot(options.bot);
//   loop.addBot([&](engine::Runtime& rt, std::int64_t frame) { bot(rt, frame); });
#pragma once

#include "bot/autoplay.h"
#include "game/scenes/play_view_publisher.h"
#include "session/run_report.h"

#include <cstdint>
#include <string>
#include <vector>

class SessionBot {
public:
    explicit SessionBot(AutoplayOptions options);

    // One frame's input (engine::Bot signature).
    void operator()(engine::Runtime& rt, std::int64_t frame);

    bool finished() const { return bot_.finished(); }
    // Set when the bot cannot go on (a song that cannot be played, a control that never comes).
    const std::string& failure() const { return bot_.failure(); }
    const std::vector<RunResult>& results() const { return results_; }
    // Results not yet taken by the caller (the program prints each as it comes).
    std::vector<RunResult> takeNewResults();

private:
    AutoplayBot bot_;
    PlayViewPublisher publisher_;
    PlayView view_;
    std::vector<RunResult> results_;
    std::size_t taken_ = 0;
};
