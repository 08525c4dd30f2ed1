// The object pool: idle copies of templates, handed out and taken back by pool name. A pool
// lives on a scene object and dies with its scene.
//
// spawn: takes an idle object (or builds a new one when the pool may grow), activates it -- its
// enable hooks run here, which is where pooled objects reset themselves -- and then places it.
// despawn: deactivates the object and makes it idle again.
#pragma once

#include "engine/behaviour.h"
#include "engine/runtime.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

class ObjectPool : public Behaviour {
public:
    // Builds `size` inactive copies at once.
    void addPool(const std::string& name, Template t, int size, bool canGrow);
    GameObject* spawn(const std::string& name, Vec3 position, Quat rotation);
    void despawn(GameObject& go);
    int idleCount(const std::string& name) const;
    int totalCount(const std::string& name) const;

    // The current scene's pool (the first live one), or none.
    static ObjectPool* instance();

private:
    struct Entry {
        Template tmpl;
        bool canGrow = false;
        std::vector<Ref<GameObject>> all;
        std::vector<Ref<GameObject>> idle;
    };
    GameObject& build(Entry& e);
    std::map<std::string, Entry> pools_;
};

} // namespace engine
