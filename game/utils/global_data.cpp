// GlobalData: one persistent object per name.
#include "game/utils/global_data.h"

#include "engine/runtime.h"

namespace Kestrune::Utils {

std::map<std::string, engine::Ref<engine::GameObject>>& GlobalData::cache() {
    static std::map<std::string, engine::Ref<engine::GameObject>> c;
    return c;
}

engine::GameObject* GlobalData::Find(const std::string& name) {
    auto it = cache().find(name);
    return it == cache().end() ? nullptr : it->second.get();
}

void GlobalData::awake() {
    engine::GameObject& go = gameObject();
    go.runtime().dontDestroyOnLoad(go);
    auto it = cache().find(go.name());
    if (it != cache().end() && it->second && it->second.get() != &go) {
        go.runtime().destroyImmediate(go);
        return;
    }
    // A kept object that was destroyed (its runtime ended) no longer holds the name.
    cache()[go.name()] = &go;
}

} // namespace Kestrune::Utils
