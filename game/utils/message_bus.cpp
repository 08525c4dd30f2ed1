// MessageBus: subscription lists, immediate dispatch and the budgeted per-frame drain.
#include "game/utils/message_bus.h"

#include "engine/time.h"

#include <algorithm>

namespace Kestrune::Utils {

MessageBus::MessageBus() {
    listeners.reserve(50);
}

void MessageBus::Subscribe(MessageBusType type, MessageHandler handler) {
    auto& list = listeners[type];
    if (list.capacity() == 0) list.reserve(20);
    list.push_back(std::move(handler));
}

void MessageBus::Unsubscribe(MessageBusType type, const MessageHandler& handler) {
    auto it = listeners.find(type);
    if (it == listeners.end()) return;
    auto& list = it->second;
    auto pos = std::find(list.begin(), list.end(), handler);
    if (pos != list.end()) list.erase(pos);
}

void MessageBus::SendMessage(Message message, bool immidiately) {
    if (immidiately)
        DispatchMessage(message);
    else
        normalMSGs.push_back(std::move(message));
}

void MessageBus::DispatchMessage(const Message& message) {
    auto it = listeners.find(message.messageType);
    if (it == listeners.end()) return;
    // By position, with a copy of each handler: a handler may subscribe or unsubscribe while the
    // list is walked (the list grows or shrinks under us, but nothing dangles).
    for (size_t i = 0; i < it->second.size(); ++i) {
        MessageHandler h = it->second[i];
        if (h) h(message);
        it = listeners.find(message.messageType); // a handler may have rehashed the map
        if (it == listeners.end()) return;
    }
}

void MessageBus::AnnouceHighPriorityMessage(const Message& message) {
    Instance()->DispatchMessage(message);
}

void MessageBus::Annouce(Message message) {
    Instance()->SendMessage(std::move(message), false);
}

void MessageBus::Initialize() {
    // Messages announced between creation and start are kept (not dropped with a fresh queue):
    // they are dispatched from the first drain on.
    isInit = true;
}

void MessageBus::start() {
    Initialize();
}

void MessageBus::update() {
    if (!isInit || normalMSGs.empty()) return;
    const engine::Time& clock = gameObject().runtime().time();
    lastBreakTime = clock.realtimeSinceStartup();
    // The check comes before each message, so the first is always dispatched.
    while (!normalMSGs.empty() && clock.realtimeSinceStartup() - lastBreakTime < MAX_FRAME_TIME) {
        Message m = std::move(normalMSGs.front());
        normalMSGs.pop_front();
        DispatchMessage(m);
    }
}

} // namespace Kestrune::Utils
