/*
 * Keeps ready-made copies of templates in named pools so that they can be reused instead of
 * rebuilt. Each copy is recorded in its pool's full list for good, and in the idle list only while
 * it waits. Spawning moves a copy out of the idle list, and despawning uses the full list to find
 * its owner and puts it back.
 */
#include "engine/pool.h"

#include "engine/log.h"

#include <algorithm>

namespace engine {

GameObject& ObjectPool::build(Entry& e) {
    GameObject& go = gameObject().runtime().instantiateInactive(e.tmpl, &gameObject());
    e.all.emplace_back(&go);
    return go;
}

// Reusing a name replaces the template and growth flag, keeps the copies already built, and adds
// size more.
void ObjectPool::addPool(const std::string& name, Template t, int size, bool canGrow) {
    Entry& e = pools_[name];
    e.tmpl = std::move(t);
    e.canGrow = canGrow;
    for (int i = 0; i < size; ++i)
        e.idle.emplace_back(&build(e));
}

GameObject* ObjectPool::spawn(const std::string& name, Vec3 position, Quat rotation) {
    auto it = pools_.find(name);
    if (it == pools_.end()) {
        logWarning("Pool \"" + name + "\" does not exist");
        return nullptr;
    }
    Entry& e = it->second;
    // Objects destroyed elsewhere leave empty references, which must go before the front one is
    // used.
    std::erase_if(e.idle, [](const Ref<GameObject>& r) { return !r; });
    GameObject* go = nullptr;
    if (!e.idle.empty()) {
        go = e.idle.front().get();
        e.idle.erase(e.idle.begin());
    } else if (e.canGrow) {
        go = &build(e);
    } else {
        logWarning("Pool \"" + name + "\" has no idle object and may not grow");
        return nullptr;
    }
    go->setActive(true);
    // Placement follows activation, so it overwrites any position an enable hook has set.
    go->transform().setPosition(position);
    go->transform().setRotation(rotation);
    return go;
}

void ObjectPool::despawn(GameObject& go) {
    for (auto& [name, e] : pools_) {
        bool ours = std::any_of(e.all.begin(), e.all.end(),
                                [&](const Ref<GameObject>& r) { return r.get() == &go; });
        if (!ours) continue;
        go.setActive(false);
        bool idle = std::any_of(e.idle.begin(), e.idle.end(),
                                [&](const Ref<GameObject>& r) { return r.get() == &go; });
        // A second despawn must not list the object twice, or two spawns would share it.
        if (!idle) e.idle.emplace_back(&go);
        return;
    }
    logWarning("\"" + go.name() + "\" does not belong to a pool; destroying it");
    gameObject().runtime().destroy(go);
}

int ObjectPool::idleCount(const std::string& name) const {
    auto it = pools_.find(name);
    return it == pools_.end() ? 0 : static_cast<int>(it->second.idle.size());
}

int ObjectPool::totalCount(const std::string& name) const {
    auto it = pools_.find(name);
    return it == pools_.end() ? 0 : static_cast<int>(it->second.all.size());
}

ObjectPool* ObjectPool::instance() {
    return Runtime::current().findObjectOfType<ObjectPool>();
}

} // namespace engine
