// The player's pause of a run.
#include "game/screens/run_pause.h"

#include "engine/input.h"
#include "engine/runtime.h"
#include "game/run/control_main.h"
#include "game/screens/ui_game_play_controller.h"

bool RunPause::paused() const {
    const ControlMain* main = ControlMain::ins.get();
    return main && main->paused();
}

void RunPause::PauseRun() {
    ControlMain* main = ControlMain::ins.get();
    if (!main || main->paused()) return;
    pending_ = !main->Pause();
    if (!pending_ && panelPause) panelPause->setActive(true);
}

void RunPause::update() {
    ControlMain* main = ControlMain::ins.get();
    if (!main) return;
    // A pause asked for during the hint's pause, made once the run advances again; a death or
    // the end of the run meanwhile drops it.
    if (pending_) {
        if (main->checkDie)
            pending_ = false;
        else if (main->CanPause())
            PauseRun();
    }
    if (!gameObject().runtime().input().backKeyDown()) return;
    if (main->paused())
        btnResumeClick();
    else if (!main->checkDie)
        PauseRun();
}

void RunPause::onApplicationPause(bool paused) {
    // Coming back leaves the run on the panel: the player resumes when ready.
    if (paused) PauseRun();
}

void RunPause::btnResumeClick() {
    if (panelPause) panelPause->setActive(false);
    if (ControlMain* main = ControlMain::ins.get()) main->Resume();
}

void RunPause::btnRestartClick() {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) ui->btnRePlayClick();
}

void RunPause::btnHomeClick() {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) ui->btnHomeClick();
}
