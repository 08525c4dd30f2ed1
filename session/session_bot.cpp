// The bot on the game: view, act, results.
#include "session/session_bot.h"

#include <algorithm>

SessionBot::SessionBot(AutoplayOptions options) : bot_(options) {
    // Room for a result a run (up to a long session's): reading one at the result panel then
    // allocates nothing in that frame.
    results_.reserve(static_cast<std::size_t>(std::min(std::max(1, options.runs), 1000)) + 1);
}

void SessionBot::operator()(engine::Runtime& rt, std::int64_t) {
    publisher_.publish(rt, view_);
    bot_(view_, rt);
    // A run noted in this frame: its result is on the panel the bot saw.
    for (std::size_t i = results_.size(); i < bot_.runsNoted().size(); ++i) {
        RunResult r = ReadRunResult();
        r.botRun = bot_.runsNoted()[i].botRun;
        results_.push_back(std::move(r));
    }
}

std::vector<RunResult> SessionBot::takeNewResults() {
    std::vector<RunResult> out(results_.begin() + static_cast<std::ptrdiff_t>(taken_),
                               results_.end());
    taken_ = results_.size();
    return out;
}
