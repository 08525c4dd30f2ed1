// The game event dispatcher: instance rules across scenes, registration and synchronous posts.
#include "game/run/event_dispatcher.h"

#include "engine/runtime.h"

#include <algorithm>

namespace Observer {

EventDispatcher::~EventDispatcher() {
    release();
}

EventDispatcher* EventDispatcher::Instance() {
    if (EventDispatcher* live = s_instance.get()) return live;
    engine::GameObject& go = engine::Runtime::current().createObject("Singleton - EventDispatcher");
    auto& made = go.addComponent<EventDispatcher>();
    // Inside a batch (a scene being built) its awake runs later; it is the instance already.
    if (!s_instance) s_instance = &made;
    return s_instance.get();
}

bool EventDispatcher::HasInstance() {
    return static_cast<bool>(s_instance);
}

void EventDispatcher::awake() {
    if (s_instance && s_instance.get() != this) {
        // A second dispatcher: its whole scene object goes, the first keeps its listeners.
        gameObject().runtime().destroy(gameObject());
        return;
    }
    s_instance = this;
}

void EventDispatcher::onDestroy() {
    release();
}

void EventDispatcher::release() {
    if (s_instance.get() == this) s_instance = nullptr;
    // Only the instance can hold listeners: a duplicate never registers any.
    _listeners.clear();
}

void EventDispatcher::RegisterListener(EventID eventID, EventCallback callback) {
    _listeners[eventID].push_back(std::move(callback));
}

void EventDispatcher::PostEvent(EventID eventID, const std::any& param) {
    auto it = _listeners.find(eventID);
    if (it == _listeners.end()) return;
    if (it->second.empty()) {
        _listeners.erase(it);
        return;
    }
    // A snapshot: a callback may register or remove listeners while the post runs.
    const std::vector<EventCallback> callbacks = it->second;
    for (const auto& cb : callbacks)
        if (cb) cb(param);
}

void EventDispatcher::RemoveListener(EventID eventID, const EventCallback& callback) {
    auto it = _listeners.find(eventID);
    if (it == _listeners.end()) return;
    auto& list = it->second;
    auto pos = std::find(list.rbegin(), list.rend(), callback);
    if (pos != list.rend()) list.erase(std::next(pos).base());
}

void EventDispatcher::ClearAllListener() {
    _listeners.clear();
}

std::size_t EventDispatcher::ListenerCount(EventID eventID) const {
    auto it = _listeners.find(eventID);
    return it == _listeners.end() ? 0 : it->second.size();
}

} // namespace Observer
