// A multicast notification: handlers are called in the order they were connected. Connecting,
// disconnecting and emitting are safe from any thread; an emit calls a snapshot of the handlers
// taken under the lock, so a handler may connect or disconnect others (taking effect at the next
// emit). A handler removed while another thread is emitting may still run once in that emit.
//
// connect() returns a Connection that disconnects when it is destroyed, and knows when the
// signal is gone: either side may die first.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace sdk {

class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<void> state, void (*drop)(const std::shared_ptr<void>&, int), int id)
        : state_(std::move(state)), drop_(drop), id_(id) {}
    Connection(Connection&& o) noexcept
        : state_(std::move(o.state_)), drop_(o.drop_), id_(std::exchange(o.id_, 0)) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            disconnect();
            state_ = std::move(o.state_);
            drop_ = o.drop_;
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    ~Connection() { disconnect(); }

    void disconnect() {
        if (id_ == 0) return;
        if (auto s = state_.lock()) drop_(s, id_);
        id_ = 0;
        state_.reset();
    }
    bool connected() const { return id_ != 0 && !state_.expired(); }

private:
    std::weak_ptr<void> state_;
    void (*drop_)(const std::shared_ptr<void>&, int) = nullptr;
    int id_ = 0;
};

template <class... Args> class Signal {
public:
    using Handler = std::function<void(Args...)>;

    [[nodiscard]] Connection connect(Handler h) {
        std::lock_guard lock(state_->mutex);
        const int id = state_->nextId++;
        auto next = std::make_shared<List>(*state_->handlers);
        next->emplace_back(id, std::move(h));
        state_->handlers = std::move(next);
        return Connection(state_, &Signal::drop, id);
    }
    size_t size() const {
        std::lock_guard lock(state_->mutex);
        return state_->handlers->size();
    }
    bool empty() const { return size() == 0; }

    void emit(Args... args) const {
        // The snapshot is the current list itself: connecting and disconnecting replace the
        // list rather than change it, so an emit takes a reference and allocates nothing.
        std::shared_ptr<const List> snapshot;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->handlers->empty()) return;
            snapshot = state_->handlers;
        }
        for (const auto& [id, h] : *snapshot)
            h(args...);
    }

private:
    using List = std::vector<std::pair<int, Handler>>;
    struct State {
        std::mutex mutex;
        std::shared_ptr<const List> handlers = std::make_shared<const List>();
        int nextId = 1;
    };
    static void drop(const std::shared_ptr<void>& p, int id) {
        auto* s = static_cast<State*>(p.get());
        std::lock_guard lock(s->mutex);
        auto next = std::make_shared<List>(*s->handlers);
        std::erase_if(*next, [id](const auto& e) { return e.first == id; });
        s->handlers = std::move(next);
    }
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace sdk
