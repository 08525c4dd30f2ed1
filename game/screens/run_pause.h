// RunPause: the player's pause of a run. The back key (Escape on a keyboard) pauses a live run
// and shows the pause panel; the back key again, or its resume button, goes on. The window losing
// focus or being minimised pauses the same way, and the run waits on the panel when the player
// comes back. A pause asked for while the run cannot pause yet (the first-time hint's own pause)
// is made as soon as it can. The panel's restart and home buttons leave the scene as the result
// panel's do. One behaviour on the run scene's canvas.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"

class RunPause : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> panelPause; // set with the scene

    bool paused() const;
    void PauseRun();
    void btnResumeClick();
    void btnRestartClick();
    void btnHomeClick();

protected:
    void update() override;
    void onApplicationPause(bool paused) override;

private:
    bool pending_ = false; // asked for while the run could not pause
};
