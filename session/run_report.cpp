// The run's result and progress, read off the run scene.
#include "session/run_report.h"

#include "engine/runtime.h"
#include "game/run/control_main.h"
#include "game/run/control_music.h"
#include "game/screens/catalogue.h"
#include "game/screens/load_persent.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/scene_index.h"
#include "game/screens/ui_game_play_controller.h"

#include <algorithm>

namespace {

// A null reference counts as inactive, so a panel that is not set reads as hidden.
bool active(const engine::Ref<engine::GameObject>& go) {
    return go && go->activeInHierarchy();
}

} // namespace

const char* StatusWord(RunProgress::Status status) {
    switch (status) {
    case RunProgress::Status::Loading:
        return "loading";
    case RunProgress::Status::SongList:
        return "song list";
    case RunProgress::Status::Ready:
        return "ready";
    case RunProgress::Status::Running:
        return "running";
    case RunProgress::Status::Died:
        return "died";
    case RunProgress::Status::ReviveOffer:
        return "revive offer";
    case RunProgress::Status::Result:
        return "result";
    }
    // Reached only by a value outside the enumerators; the caller still gets a valid, empty
    // string.
    return "";
}

// Narrows the status step by step and returns early where there is nothing more to read, leaving
// the counts at zero.
RunProgress CurrentRunProgress(const engine::Runtime& rt) {
    RunProgress p;
    if (rt.activeSceneIndex() == kSceneLoading) return p;
    p.status = RunProgress::Status::SongList;
    if (rt.activeSceneIndex() != kSceneRun) return p;
    ControlMain* main = ControlMain::ins.get();
    UIGamePlayController* ui = UIGamePlayController::Instance();
    p.status = RunProgress::Status::Ready;
    if (!main || !ui) return p;
    p.running = !main->checkDie;
    // Order matters: an open panel outranks the running flag, and the result panel outranks a
    // revive offer.
    if (active(ui->panelReplay))
        p.status = RunProgress::Status::Result;
    else if (active(ui->panelContinue) || active(ui->panelContinue2))
        p.status = RunProgress::Status::ReviveOffer;
    else if (p.running)
        p.status = RunProgress::Status::Running;
    else if (main->startPos || main->demXemvideo > 0 || active(main->bongLanOver))
        p.status = RunProgress::Status::Died;
    ControlMusic* music = ControlMusic::ins.get();
    p.totalBeat = music ? music->totalBeat : main->totalBeat;
    // Counts back from the end: planned total less the beats still ahead. With 100 planned, 99
    // left in the run's total and idbit 40, 59 are ahead, so beat is 41.
    p.beat = std::clamp(p.totalBeat - (main->totalBeat - main->idbit), 0, p.totalBeat);
    p.score = ui->score;
    p.fever = ui->beat;
    p.feverNeeded = ui->beatGod;
    p.god = main->imGod;
    return p;
}

// Without the run scene's two controllers only the song and its title are filled in; the rest
// keeps its defaults.
RunResult ReadRunResult() {
    RunResult r;
    ControlMain* main = ControlMain::ins.get();
    UIGamePlayController* ui = UIGamePlayController::Instance();
    r.song = PlayerPrefsController::MusicPlay();
    if (const Song* s = CatalogueSong(r.song)) r.title = s->s_Name;
    if (!main || !ui) return r;
    r.won = main->win;
    r.score = ui->score;
    r.progress = ui->fillPersent;
    r.rank = ui->fillPersent > 0 ? LoadPersent::RankFor(ui->fillPersent) : 0;
    r.highScore = PlayerPrefsController::getHigScoreMusic(r.song);
    r.perfect = main->perfects;
    r.good = main->goods;
    r.missed = main->misses;
    r.bestCombo = main->bestCombo;
    return r;
}
