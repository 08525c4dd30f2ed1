// Self-removal from a creation hook, done at a point where the engine can free the behaviour.
#include "game/utils/removal.h"

#include "engine/runtime.h"

namespace Kestrune::Utils {

namespace {
void apply(engine::Behaviour& self, Removal what) {
    engine::Runtime& rt = self.gameObject().runtime();
    switch (what) {
    case Removal::Component:
        self.gameObject().removeComponent(self);
        break;
    case Removal::Object:
        rt.destroy(self.gameObject());
        break;
    case Removal::ObjectImmediate:
        rt.destroyImmediate(self.gameObject());
        break;
    }
}
} // namespace

void RemoveAtCreation(engine::Behaviour& self, Removal what) {
    if (self.gameObject().runtime().inFrame()) {
        apply(self, what);
        return;
    }
    // The delayed call runs only while `self` lives (the runtime checks its owner first).
    self.invoke("remove at creation", 0, [&self, what] { apply(self, what); });
}

} // namespace Kestrune::Utils
