// Text messages from platform code to a named method of a named scene object, as a platform
// plugin sends its events to the game. Sending is safe from any thread and only queues;
// deliver() runs on the frame thread once per frame (the sender's pump calls it) and hands each
// message, in the order sent, to the receivers bound to that method on the first active scene
// object of that name. A behaviour binds a receiver for its own scene object:
//
//   connection_ = sdk::NativeMessages::receive(*this, "LogEvent",
//                                              [this](const std::string& text) { LogEvent(text);
//                                              });
//
// The connection unbinds when it is destroyed; a receiver whose behaviour has been destroyed is
// skipped. A message that finds no such object, or no receiver of its method there, is dropped
// with one error line.
#pragma once

#include "sdk/signal.h"

#include <cstddef>
#include <functional>
#include <string>

namespace engine {
class Behaviour;
}

namespace sdk {

class NativeMessages {
public:
    using Receiver = std::function<void(const std::string& text)>;

    static void send(std::string objectName, std::string method, std::string text);
    // Delivers the messages queued before the call; messages sent meanwhile wait for the next.
    // Frame thread only, with a current engine runtime.
    static void deliver();
    static std::size_t pending();
    // Drops every queued message (a test or a program starting over).
    static void clear();

    [[nodiscard]] static Connection receive(engine::Behaviour& owner, std::string method,
                                            Receiver receiver);
};

} // namespace sdk
