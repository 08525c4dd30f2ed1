// The runtime's render stage: the draw list it rebuilds every frame and the presenter it gives
// the list to.
#include "engine/draw_builder.h"
#include "engine/draw_list.h"
#include "engine/presenter.h"
#include "engine/runtime.h"

namespace engine {

void Runtime::setPresenter(Presenter* presenter) {
    presenter_ = presenter;
}

Presenter& Runtime::presenter() const {
    return presenter_ ? *presenter_ : *nullPresenter_;
}

const DrawList& Runtime::buildDrawList() {
    drawBuilder_->build(*this, *drawList_);
    return *drawList_;
}

} // namespace engine
