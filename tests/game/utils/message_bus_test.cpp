/*
 * Drives the message bus through its two routes: queued messages, drained a few per frame under a
 * time budget, and immediate ones, run inside the sender's call. Handlers record what they
 * receive, and some push a fake clock forward to use up the budget. Further tests cover removing
 * handlers, adding them during a dispatch, and a bus that has not started, which holds its queue
 * until it does.
 */
#include "game/utils/message_bus.h"

#include "utils_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kestrune::Utils;

namespace {

// A bus with a real-time clock the test moves by hand: handlers "take" time by advancing it.
class MessageBusTest : public utilstest::UtilsFixture {
protected:
    double now = 0;
    MessageBus* bus = nullptr;
    MessageBusTest() {
        // The clock reads the member on each call, so a handler that adds to now appears to have
        // taken that long. No real waiting is involved.
        rt.time().realClock = [this] { return now; };
        bus = MessageBus::Instance();
    }
};

} // namespace

TEST_F(MessageBusTest, FourFiveMillisecondMessagesPerFrameWithinTheBudget) {
    std::vector<std::int64_t> frameOf;
    bus->Subscribe(MessageBusType::ProgressLoading, [&](const Message&) {
        frameOf.push_back(rt.time().frameCount);
        now += 0.005;
    });
    for (int i = 0; i < 100; ++i)
        MessageBus::Annouce(Message(MessageBusType::ProgressLoading, i));
    frames(25);
    ASSERT_EQ(frameOf.size(), 100u);
    for (size_t i = 0; i < frameOf.size(); ++i)
        EXPECT_EQ(frameOf[i], frameOf[0] + std::int64_t(i / 4)) << "message " << i;
    EXPECT_EQ(bus->PendingCount(), 0u);
}

TEST_F(MessageBusTest, AtLeastOneMessagePerFrameEvenOverBudget) {
    std::vector<int> order;
    bus->Subscribe(MessageBusType::XPChanged, [&](const Message& m) {
        order.push_back(std::any_cast<int>(m.data));
        now += 0.040; // far over the budget
    });
    for (int i = 0; i < 3; ++i)
        MessageBus::Annouce(Message(MessageBusType::XPChanged, i));
    // One 40 ms handler uses up the frame, yet the message itself was delivered. Without that
    // guarantee a slow handler could stall the queue for good.
    frames(1);
    EXPECT_EQ(order, std::vector<int>{0});
    frames(2);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2})); // left-overs keep their order
}

TEST_F(MessageBusTest, ImmediateDispatchRunsInTheCallersCallInSubscriptionOrder) {
    std::vector<std::string> got;
    bus->Subscribe(MessageBusType::SongBought, [&](const Message& m) {
        got.push_back("a" + std::to_string(std::any_cast<int>(m.data)));
    });
    bus->Subscribe(MessageBusType::SongBought, [&](const Message& m) {
        got.push_back("b" + std::to_string(std::any_cast<int>(m.data)));
    });
    MessageBus::AnnouceHighPriorityMessage(Message(MessageBusType::SongBought, 4));
    // No frame has run since the call, so both handlers must have been called before it returned.
    EXPECT_EQ(got, (std::vector<std::string>{"a4", "b4"}));
    bus->SendMessage(Message(MessageBusType::SongBought, 5), true);
    // The true argument selects the immediate route too, which adds a5 and b5 to the two earlier
    // entries.
    EXPECT_EQ(got.size(), 4u);
    // A type nobody subscribed to is ignored, deferred or not.
    bus->SendMessage(Message(MessageBusType::LanguageChanged), true);
    MessageBus::Annouce(Message(MessageBusType::LanguageChanged));
    frames(1);
    EXPECT_EQ(got.size(), 4u);
    // The queued message had no subscriber but is still taken off the queue, so it cannot pile up
    // there.
    EXPECT_EQ(bus->PendingCount(), 0u);
}

TEST_F(MessageBusTest, UnsubscribeRemovesOneOfTwoSubscriptions) {
    int calls = 0;
    MessageHandler h = [&](const Message&) { ++calls; };
    // Adds 100 instead of 1, so a call to the wrong handler would stand out in the total.
    MessageHandler other = [&](const Message&) { calls += 100; };
    bus->Subscribe(MessageBusType::UserInfoUpdated, h);
    bus->Subscribe(MessageBusType::UserInfoUpdated, h);
    // Subscribing twice makes two entries, and one removal takes away one of them. The dispatch
    // below therefore counts 1, not 2 or 0.
    bus->Unsubscribe(MessageBusType::UserInfoUpdated, h);
    bus->Unsubscribe(MessageBusType::DiamondChanged, h); // no list: nothing
    bus->DispatchMessage(Message(MessageBusType::UserInfoUpdated));
    EXPECT_EQ(calls, 1);
    bus->Unsubscribe(MessageBusType::UserInfoUpdated, other); // never subscribed: nothing
    bus->Unsubscribe(MessageBusType::UserInfoUpdated, h);
    bus->DispatchMessage(Message(MessageBusType::UserInfoUpdated));
    EXPECT_EQ(calls, 1);
}

TEST_F(MessageBusTest, AHandlerMaySubscribeWhileItsListIsWalked) {
    int late = 0;
    bool added = false;
    bus->Subscribe(MessageBusType::ShowHideTransition, [&](const Message&) {
        // Without this guard the second dispatch would add fifty more handlers and spoil the
        // count.
        if (added) return;
        added = true;
        for (int i = 0; i < 50; ++i) // enough to move the list's storage
            bus->Subscribe(MessageBusType::ShowHideTransition, [&](const Message&) { ++late; });
    });
    bus->DispatchMessage(Message(MessageBusType::ShowHideTransition));
    bus->DispatchMessage(Message(MessageBusType::ShowHideTransition));
    // Handlers added during a walk are reached by that same walk: 50 calls in the first dispatch
    // and 50 in the second.
    EXPECT_EQ(late, 100);
}

TEST_F(MessageBusTest, NothingDrainsBeforeTheBusStartsAndNothingQueuedBeforeIsLost) {
    frames(1);
    ASSERT_TRUE(bus->IsInitialized());
    // A second bus made outside a frame starts at the next frame's start step.
    auto& other = rt.createObject("unstarted").addComponent<MessageBus>();
    EXPECT_FALSE(other.IsInitialized());
    std::vector<int> got;
    other.Subscribe(MessageBusType::XPChanged,
                    [&](const Message& m) { got.push_back(std::any_cast<int>(m.data)); });
    other.SendMessage(Message(MessageBusType::XPChanged, 1));
    other.SendMessage(Message(MessageBusType::XPChanged, 2));
    // Disabled before its first frame, so the start step cannot run and both messages stay queued.
    other.setEnabled(false); // kept from starting for a while
    frames(2);
    EXPECT_FALSE(other.IsInitialized());
    EXPECT_TRUE(got.empty());
    other.setEnabled(true);
    frames(1);
    EXPECT_TRUE(other.IsInitialized());
    // The bus starts and drains within the same frame, and the messages come out in the order they
    // were sent.
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
}
