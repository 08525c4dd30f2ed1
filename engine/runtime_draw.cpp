// The runtime's render stage: the draw list, built for the presenter every frame or, headless,
// only when asked for (`drawList`, beside `step` for the current runtime), and the presenter it
// gives the list to.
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
    drawListUnbuilt_ = false;
    drawBuilder_->build(*this, *drawList_);
    return *drawList_;
}

void Runtime::render() {
    if (presenter_) {
        presenter_->present(buildDrawList());
        return;
    }
    // Building the list is most of a headless frame's cost, and nothing reads most of them.
    drawListUnbuilt_ = true;
    nullPresenter_->presentUnbuilt();
}

} // namespace engine
