// A headless session of the whole game.
#include "session/headless_game.h"

#include "engine/frame_loop.h"

#include <algorithm>
#include <cmath>

HeadlessGameOutcome RunHeadlessGame(HeadlessGameOptions options) {
    HeadlessGameOutcome outcome;
    // The analytics stand-in completes in game time, once a frame: the same seed then records
    // the same events (a worker thread would land them whenever it is scheduled).
    options.services.analytics.completeEachFrame = true;
    std::unique_ptr<GameSession> session;
    try {
        session = std::make_unique<GameSession>(options);
    } catch (const SessionError& e) {
        outcome.error = e.what();
        return outcome;
    }
    engine::Runtime& rt = session->runtime();
    SessionBot bot(options.bot);
    session->start();

    // Fixed-length frames on the engine's frame loop, as the headless backend runs them (or
    // seeded varying ones); the window's runner drives the same loop from the window backend.
    engine::FixedFramePacer fixed(
        {.frameLength = options.frameLength, .realtime = options.realtime});
    engine::VaryingFramePacer varying(
        {.seed = options.varyFrames == 0 ? 1u : options.varyFrames, .realtime = options.realtime});
    engine::FramePacer& pacer = options.varyFrames != 0 ? static_cast<engine::FramePacer&>(varying)
                                                        : static_cast<engine::FramePacer&>(fixed);
    engine::FrameLoop loop(rt, pacer, {.maxFrames = 0});
    const double limit = options.maxGameSeconds > 0 ? options.maxGameSeconds
                                                    : 3600.0 * (std::max(1, options.bot.runs) + 1);
    const double shortest = options.varyFrames != 0 ? 1.0 / 144.0 : options.frameLength;
    const auto maxFrames = static_cast<std::int64_t>(std::ceil(limit / shortest));
    bool timedOut = false;
    size_t reported = 0; // results handed to onResult (read in place: a copy would allocate)
    if (options.beforeBot)
        loop.addBot([&](engine::Runtime& r, std::int64_t) { options.beforeBot(r); });
    loop.addBot([&](engine::Runtime& r, std::int64_t frame) {
        bot(r, frame);
        for (; reported < bot.results().size(); ++reported)
            if (options.onResult) options.onResult(bot.results()[reported]);
        if (bot.finished() || !bot.failure().empty() || !session->unplayableSong().empty())
            loop.stop();
        if (frame > maxFrames) {
            timedOut = true;
            loop.stop();
        }
    });
    if (options.onFrame) loop.addBot([&](engine::Runtime& r, std::int64_t) { options.onFrame(r); });
    loop.run();

    outcome.results = bot.results();
    outcome.frames = loop.framesRun();
    if (!session->unplayableSong().empty())
        outcome.error = session->unplayableSong();
    else if (!bot.failure().empty())
        outcome.error = bot.failure();
    else if (timedOut)
        outcome.error = "stopped after " + std::to_string(static_cast<long long>(limit)) +
                        " s of game time without finishing the runs";
    else if (!bot.finished())
        outcome.error = "the game quit before the runs were played";
    outcome.ok = outcome.error.empty();
    return outcome;
}
