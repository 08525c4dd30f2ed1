// MessageBus: a typed message bus with a per-frame time budget for deferred messages.
//
//   MessageBus::Instance()->Subscribe(MessageBusType::XPChanged, handler);
//   MessageBus::Annouce(Message(MessageBusType::XPChanged, 10));            // a later frame
//   MessageBus::AnnouceHighPriorityMessage(Message(MessageBusType::XPChanged)); // at once
//
// Deferred messages are drained once per frame, after the bus has started: messages are
// dispatched in order while less than MAX_FRAME_TIME of real time has passed since the drain
// began, and at least one per frame while any wait. Frame thread only; no locking.
#pragma once

#include "game/utils/callback.h"
#include "game/utils/singleton_mono.h"

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

enum class MessageBusType : std::int32_t {
    NONE = 0,
    XPChanged = 1,
    DiamondChanged = 2,
    UserLevelChanged = 3,
    SongBought = 4,
    UserInfoUpdated = 5,
    LanguageChanged = 6,
    ComebackFromPushWithExtraData = 7,
    ShowHideTransition = 8,
    ShowHideLoadingIcon = 9,
    ProgressLoading = 10,
    LoadingContentFileFinish = 11,
    IOSSelectMusicSongSuccess = 12,
    IOSSelectMusicSongFailed = 13,
};

namespace Kestrune::Utils {

class Message {
public:
    Message() = default;
    explicit Message(MessageBusType type) : messageType(type) {}
    Message(MessageBusType type, std::any payload) : messageType(type), data(std::move(payload)) {}

    MessageBusType messageType = MessageBusType::NONE;
    std::any data; // empty when the message carries none
};

// A handler of one message type; it keeps its identity so Unsubscribe finds it.
using MessageHandler = Callback<const Message&>;

class MessageBus : public SingletonMono<MessageBus> {
public:
    // The draining budget per frame, in seconds of real time.
    static constexpr float MAX_FRAME_TIME = 1.0f / 60.0f;

    MessageBus();

    void Subscribe(MessageBusType type, MessageHandler handler);
    // Removes the first occurrence of `handler` for `type`, if any; the list stays.
    void Unsubscribe(MessageBusType type, const MessageHandler& handler);
    // Deferred to a later frame, or dispatched at once in this call when `immidiately`.
    void SendMessage(Message message, bool immidiately = false);
    // Calls each handler of the message's type in list order; a type without a list is ignored.
    void DispatchMessage(const Message& message);

    static void AnnouceHighPriorityMessage(const Message& message);
    static void Annouce(Message message);

    // Deferred messages waiting for a later frame.
    std::size_t PendingCount() const { return normalMSGs.size(); }
    bool IsInitialized() const { return isInit; }

protected:
    void start() override;
    void update() override;

private:
    void Initialize(); // marks the bus started; messages queued before stay queued

    std::unordered_map<MessageBusType, std::vector<MessageHandler>> listeners;
    std::deque<Message> normalMSGs;
    double lastBreakTime = 0; // real time when this frame's drain began
    bool isInit = false;
};

} // namespace Kestrune::Utils
