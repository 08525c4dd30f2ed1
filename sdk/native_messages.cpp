// The message queue and the receivers, each behind one lock; receivers run outside it.
#include "sdk/native_messages.h"

#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/runtime.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace sdk {
namespace {

// Platform messages are queued under a lock and later handed, on the delivering thread, to
// receivers chosen by object name and method. `send` appends to the queue, and `deliver` takes the
// whole queue as one batch and passes each message to `deliverOne`, which looks up the scene
// object and runs its matching receivers. The queue and the receiver list share one mutex, which
// is never held while a receiver runs, so receivers may send, bind or unbind.
struct Message {
    std::string object, method, text;
};

struct Bound {
    int id;
    engine::Ref<engine::Behaviour> owner;
    std::string method;
    NativeMessages::Receiver receiver;
};

struct State {
    std::mutex mutex;
    std::deque<Message> queue;
    std::vector<Bound> receivers;
    int nextId = 1;
};

// Held by shared_ptr so that a Connection can keep a weak reference; one that outlives this static
// finds it expired and skips `unbind`.
std::shared_ptr<State>& state() {
    static auto s = std::make_shared<State>();
    return s;
}

void unbind(const std::shared_ptr<void>& p, int id) {
    auto* s = static_cast<State*>(p.get());
    std::lock_guard lock(s->mutex);
    std::erase_if(s->receivers, [id](const Bound& b) { return b.id == id; });
}

void deliverOne(State& s, const Message& m) {
    engine::GameObject* target = engine::Runtime::current().find(m.object);
    if (!target) {
        engine::logError("SendMessage: no active scene object \"" + m.object + "\" to receive " +
                         m.method);
        return;
    }
    // Copies are taken under the lock and called after it is released. A receiver that unbinds
    // another one during this message therefore doesn't stop the copy from running.
    std::vector<Bound> matching;
    {
        std::lock_guard lock(s.mutex);
        for (const Bound& b : s.receivers)
            if (b.method == m.method && b.owner && &b.owner->gameObject() == target)
                matching.push_back(b);
    }
    if (matching.empty()) {
        engine::logError("SendMessage " + m.method + " has no receiver on \"" + m.object + "\"");
        return;
    }
    // The owner is tested again because an earlier receiver of the same message may have destroyed
    // it.
    for (const Bound& b : matching)
        if (engine::Behaviour* owner = b.owner.get())
            engine::Runtime::guarded("SendMessage", owner, [&] { b.receiver(m.text); });
}

} // namespace

void NativeMessages::send(std::string objectName, std::string method, std::string text) {
    State& s = *state();
    std::lock_guard lock(s.mutex);
    s.queue.push_back({std::move(objectName), std::move(method), std::move(text)});
}

void NativeMessages::deliver() {
    State& s = *state();
    {
        // Most frames have nothing to deliver; an empty deque would still allocate its map.
        std::lock_guard lock(s.mutex);
        if (s.queue.empty()) return;
    }
    // Swapping leaves an empty queue behind, so a receiver that sends a message in reply adds to
    // the next delivery and can't keep this loop running. `clear` no longer reaches messages
    // already in the batch.
    std::deque<Message> batch;
    {
        std::lock_guard lock(s.mutex);
        batch.swap(s.queue);
    }
    for (const Message& m : batch)
        deliverOne(s, m);
}

std::size_t NativeMessages::pending() {
    State& s = *state();
    std::lock_guard lock(s.mutex);
    return s.queue.size();
}

void NativeMessages::clear() {
    State& s = *state();
    std::lock_guard lock(s.mutex);
    s.queue.clear();
}

Connection NativeMessages::receive(engine::Behaviour& owner, std::string method,
                                   Receiver receiver) {
    const std::shared_ptr<State>& s = state();
    std::lock_guard lock(s->mutex);
    // Ids start at 1 because Connection treats 0 as not connected.
    const int id = s->nextId++;
    s->receivers.push_back({id, &owner, std::move(method), std::move(receiver)});
    return Connection(s, &unbind, id);
}

} // namespace sdk
