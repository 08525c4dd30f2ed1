// GlobalData: keeps one persistent scene object per object name. When its behaviour is created it
// makes its object persistent; if an object of the same name is already kept, this one is
// destroyed at once, so loading a scene that contains it again keeps the first.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"

#include <map>
#include <string>

namespace Kestrune::Utils {

class GlobalData : public engine::Behaviour {
public:
    // The kept object of that name, or none (a destroyed one reads as none).
    static engine::GameObject* Find(const std::string& name);

protected:
    void awake() override;

private:
    static std::map<std::string, engine::Ref<engine::GameObject>>& cache();
};

} // namespace Kestrune::Utils
