// The game event dispatcher: a publish-and-subscribe hub for the run scene's events.
//
//   EventDispatcherExtension::RegisterListener(this, EventID::OnChangeAnimRun,
//                                              [this](const std::any&) { PlayRun(); });
//   EventDispatcherExtension::PostEvent(this, EventID::OnChangeAnimRun);
//
// One dispatcher per scene: a dispatcher created while another is the instance destroys its own
// scene object at creation. The dispatcher's object belongs to the scene that made it, so a scene
// load destroys it with its listeners, and the next Instance() makes a fresh one. Listeners are
// kept until the dispatcher goes (owners never unregister), so they are called even while their
// owner is inactive. A post is synchronous; an exception thrown by a callback ends the post there
// and reaches the poster. Frame thread only.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"
#include "game/utils/callback.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace Observer {

enum class EventID : std::int32_t {
    OnChangeAnimDef = 0,
    OnChangeAnimDance = 1,
    OnChangeAnimStun = 2,
    ResetDefault = 3,
    OnChangeAnimRun = 4,
    OnChangeAnimIdle = 5,
    OnTurnOnGod = 6,
    OnStartGame = 7,
    EnemyGod = 8,
    Revival = 9,
};

// A listener: takes the post's parameter (empty when the post carries none). A lambda without a
// parameter converts too.
using EventCallback = Kestrune::Utils::Callback<const std::any&>;

class EventDispatcher : public engine::Behaviour {
public:
    ~EventDispatcher() override;

    // The scene's dispatcher; creates "Singleton - EventDispatcher" when there is none.
    static EventDispatcher* Instance();
    static bool HasInstance();

    void RegisterListener(EventID eventID, EventCallback callback);
    // Room for `count` listeners per event identifier, in each entry and in the copy a post
    // calls from: a scene that knows how many listeners will register in play (characters
    // first shown in god mode) sets it when built, so that registering and posting then
    // allocate nothing. Entries made before keep what they have.
    void ExpectListeners(std::size_t count) { expected_ = count; }
    // No entry: nothing. An entry with callbacks: calls them in registration order with `param`.
    // An empty entry: removes it and calls nothing.
    void PostEvent(EventID eventID, const std::any& param = {});
    // Removes the last occurrence of `callback` for the identifier; the entry stays.
    void RemoveListener(EventID eventID, const EventCallback& callback);
    void ClearAllListener();

    // Read access for tests and diagnostics.
    bool HasEntry(EventID eventID) const { return _listeners.count(eventID) != 0; }
    std::size_t ListenerCount(EventID eventID) const;

protected:
    void awake() override;
    void onDestroy() override;

private:
    void release();

    static inline engine::Ref<EventDispatcher> s_instance;
    std::map<EventID, std::vector<EventCallback>> _listeners;
    std::size_t expected_ = 0;
    // The copies posts call from, one per nesting depth, kept with their storage.
    std::vector<std::vector<EventCallback>> snapshots_;
    std::size_t postDepth_ = 0;
};

// Convenience calls any behaviour can make on itself; the behaviour argument is not used.
struct EventDispatcherExtension {
    static void RegisterListener(const engine::Behaviour* listener, EventID eventID,
                                 EventCallback callback) {
        EventDispatcher::Instance()->RegisterListener(eventID, std::move(callback));
    }
    static void PostEvent(const engine::Behaviour* sender, EventID eventID, const std::any& param) {
        EventDispatcher::Instance()->PostEvent(eventID, param);
    }
    static void PostEvent(const engine::Behaviour* sender, EventID eventID) {
        EventDispatcher::Instance()->PostEvent(eventID, std::any());
    }
};

} // namespace Observer
