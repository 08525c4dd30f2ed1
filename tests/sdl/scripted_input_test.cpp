// Scripted input for screenshots: its text form and what it feeds, frame by frame.
#include "backends/sdl/scripted_input.h"

#include "engine/runtime.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace backends;

// Each case pairs one malformed script with its whole error text, compared exactly, so rewording a
// message in the parser means changing it here too. The error quotes only the event at fault: in
// the last case the valid tap before it is left out, and so is the space after the semicolon. A
// frame that is not a number gets the same message as frame 0.
TEST(ScriptedInput, BadEventsAreNamed) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"tap:0.5,0.5", "input event \"tap:0.5,0.5\": no @frame"},
        {"tap@0:0.5,0.5", "input event \"tap@0:0.5,0.5\": the frame must be 1 or more"},
        {"tap@5:0.5", "input event \"tap@5:0.5\": expected tap@FRAME:X,Y"},
        {"drag@5:0,0>1,1", "input event \"drag@5:0,0>1,1\": expected drag@FRAME:X,Y>X,Y/STEPS"},
        {"key@5:F13", "input event \"key@5:F13\": unknown key"},
        {"swipe@5:1,1",
         "input event \"swipe@5:1,1\": unknown kind (tap, drag, key, back, drop or resize)"},
        {"resize@5:640", "input event \"resize@5:640\": expected resize@FRAME:WIDTHxHEIGHT"},
        {"resize@5:0x360",
         "input event \"resize@5:0x360\": the width and the height must each be 1 to 16384"},
        {"drop@5", "input event \"drop@5\": expected drop@FRAME:PATH"},
        {"tap@5:0.5,0.5; back@x", "input event \"back@x\": the frame must be 1 or more"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseScriptedInput(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(ScriptedInput, FeedsTouchesInScreenFractionsKeysAndDropsOnTheirFrames) {
    std::string error;
    // The events are out of frame order and padded with uneven spaces. Spaces around an event are
    // dropped, as the one after b.wav shows, but the space inside "my song.mid" belongs to the
    // path.
    const auto script = ParseScriptedInput(" tap@2:0.5,0.25 ; drag@4:0,0>1,1/2; key@3:F1; back@7; "
                                           "drop@5:/tmp/my song.mid;drop@5:/tmp/b.wav ",
                                           error);
    // Stops the test here on a parse failure, since the script is dereferenced from the next line
    // on.
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->events.size(), 6u);
    Runtime rt;
    const Bot bot = script->bot({400, 800});
    struct Seen {
        std::int64_t frame;
        int touches;
        Vec2 pos;
        TouchPhase phase;
        bool f1, back;
        std::vector<std::string> dropped;
    };
    std::vector<Seen> seen;
    // Frames count from 1, so seen[i] holds frame i + 1.
    for (std::int64_t frame = 1; frame <= 8; ++frame) {
        // The bot feeds its input before the step, and the input is read after it, so an event
        // shows on the very frame it names.
        bot(rt, frame);
        rt.step(1.0 / 60);
        Input& in = rt.input();
        // The position and the Began phase are placeholders, replaced below only when the frame
        // has a touch.
        Seen s{frame,
               in.touchCount(),
               {},
               TouchPhase::Began,
               in.getKeyDown(Key::F1),
               in.backKeyDown(),
               in.droppedFiles()};
        if (in.touchCount() > 0) {
            s.pos = in.getTouch(0).position;
            s.phase = in.getTouch(0).phase;
        }
        seen.push_back(s);
    }
    EXPECT_EQ(seen[0].touches, 0);
    EXPECT_EQ(seen[1].phase, TouchPhase::Began); // the tap, at a quarter of the height
    EXPECT_FLOAT_EQ(seen[1].pos.x, 200);
    EXPECT_FLOAT_EQ(seen[1].pos.y, 200);
    // A tap lasts two frames: it begins on frame 2 and ends on frame 3, where it still counts as a
    // touch.
    EXPECT_EQ(seen[2].phase, TouchPhase::Ended);
    EXPECT_TRUE(seen[2].f1);
    EXPECT_FALSE(seen[3].f1);
    EXPECT_EQ(seen[3].phase, TouchPhase::Began); // the drag from the bottom left corner
    EXPECT_FLOAT_EQ(seen[3].pos.x, 0);
    // With 2 steps from frame 4 the drag reaches its end point on frame 6, still as a move and not
    // yet as a release.
    EXPECT_EQ(seen[5].phase, TouchPhase::Moved); // ... to the top right one
    EXPECT_FLOAT_EQ(seen[5].pos.x, 400);
    EXPECT_FLOAT_EQ(seen[5].pos.y, 800);
    EXPECT_TRUE(seen[6].back);
    const std::vector<std::string> both{"/tmp/my song.mid", "/tmp/b.wav"}, none;
    for (const Seen& s : seen) // both files on their frame, in order, and on no other
        EXPECT_EQ(s.dropped, s.frame == 5 ? both : none) << "frame " << s.frame;
}

// A resize is carried out on its frame, and the fractions of the events after it are of the new
// size (in pixels: window units times the pixels per unit).
TEST(ScriptedInput, ResizesOnTheirFrameAndLaterTouchesAreFractionsOfTheNewSize) {
    std::string error;
    const auto script = ParseScriptedInput("tap@2:0.5,0.5; resize@3:640x360; tap@5:0.5,0.5", error);
    ASSERT_TRUE(script) << error;
    std::vector<std::pair<std::int64_t, std::pair<int, int>>> resized;
    // Declared outside the loop because the resize callback captures it by reference to record the
    // frame it is called on.
    std::int64_t now = 0;
    Runtime rt;
    // The starting size is already in pixels, while the callback receives window units; at 2
    // pixels per unit, 640x360 makes later fractions refer to 1280 x 720.
    const Bot bot = script->bot({720, 1280}, 2, [&](int w, int h) {
        resized.push_back({now, {w, h}});
    });
    std::vector<Vec2> taps;
    for (now = 1; now <= 6; ++now) {
        bot(rt, now);
        rt.step(1.0 / 60);
        // Counting only the Began phase records each tap once, as its ending frame has a touch
        // too.
        if (rt.input().touchCount() > 0 && rt.input().getTouch(0).phase == TouchPhase::Began)
            taps.push_back(rt.input().getTouch(0).position);
    }
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].first, 3);
    EXPECT_EQ(resized[0].second, std::make_pair(640, 360));
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0], (Vec2{360, 640}));
    EXPECT_EQ(taps[1], (Vec2{640, 360})); // the middle of 1280 x 720 pixels
}
