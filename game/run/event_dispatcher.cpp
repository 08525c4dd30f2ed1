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
    auto [it, made] = _listeners.try_emplace(eventID);
    if (made) it->second.reserve(expected_);
    it->second.push_back(std::move(callback));
}

void EventDispatcher::PostEvent(EventID eventID, const std::any& param) {
    auto it = _listeners.find(eventID);
    if (it == _listeners.end()) return;
    if (it->second.empty()) {
        _listeners.erase(it);
        return;
    }
    // A snapshot: a callback may register or remove listeners while the post runs. A callback
    // may post too, so each depth has its own copy; it is read by index, as a nested post may
    // add a depth and move the copies' list (each copy keeps its elements where they are).
    const std::size_t depth = postDepth_;
    if (snapshots_.size() <= depth) snapshots_.emplace_back();
    std::vector<EventCallback>& snapshot = snapshots_[depth];
    if (snapshot.capacity() < expected_) snapshot.reserve(expected_);
    snapshot.assign(it->second.begin(), it->second.end());
    struct Depth {
        EventDispatcher& d;
        std::size_t depth;
        ~Depth() {
            d.snapshots_[depth].clear(); // the copies go, their storage stays
            d.postDepth_ = depth;
        }
    } nested{*this, depth};
    postDepth_ = depth + 1;
    for (std::size_t i = 0; i < snapshots_[depth].size(); ++i)
        if (const EventCallback& cb = snapshots_[depth][i]) cb(param);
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
