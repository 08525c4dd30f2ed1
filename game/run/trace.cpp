// Trace events: stamping with frame and music clock, and the JSON line form.
#include "game/run/trace.h"

#include "engine/runtime.h"
#include "game/run/control_music.h"
#include "game/utils/game_state.h"

#include <nlohmann/json.hpp>

#include <cassert>

namespace RunTrace {
namespace {
struct SinkSlot {
    Sink sink;
};
// The live game context's sink.
Sink& sink() {
    return GameState::current().slot<SinkSlot>().sink;
}
} // namespace

// Replaces the previous sink; an empty one makes Active() false and Emit() return at once.
void SetSink(Sink s) {
    sink() = std::move(s);
}

bool Active() {
    return static_cast<bool>(sink());
}

// The event lives on the stack and its keys and texts are not copied, so a sink that keeps them
// past its call must copy the characters.
void Emit(const char* event, std::initializer_list<Field> fields) {
    if (!sink()) return;
    assert(fields.size() <= Event::kMaxFields);
    Event e;
    e.frame = engine::Runtime::hasCurrent() ? engine::Runtime::current().time().frameCount : 0;
    if (ControlMusic* music = ControlMusic::ins.get()) e.t = music->MusicTime();
    e.event = event;
    for (const Field& f : fields) {
        // Where asserts are compiled out this guards the array: of ten fields, the first eight are
        // kept.
        if (e.fieldCount == Event::kMaxFields) break;
        e.fields[static_cast<size_t>(e.fieldCount++)] = f;
    }
    sink()(e);
}

std::string ToJsonLine(const Event& e) {
    // The ordered type keeps insertion order, so frame, t and event lead the line. A field reusing
    // a key overwrites the earlier value.
    nlohmann::ordered_json j;
    j["frame"] = e.frame;
    j["t"] = e.t;
    j["event"] = e.event;
    for (int i = 0; i < e.fieldCount; ++i) {
        const Field& f = e.fields[static_cast<size_t>(i)];
        switch (f.kind) {
        case Field::Kind::Int:
            // Held as a double; cast back so 3 prints as 3, not 3.0.
            j[f.key] = static_cast<long long>(f.number);
            break;
        case Field::Kind::Number:
            j[f.key] = f.number;
            break;
        case Field::Kind::Text:
            j[f.key] = std::string(f.text);
            break;
        }
    }
    return j.dump();
}

} // namespace RunTrace
