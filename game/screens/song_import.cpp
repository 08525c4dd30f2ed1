// Making the player's songs from dropped files, off the frame thread.
#include "game/screens/song_import.h"

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "engine/worker_thread.h"
#include "game/screens/player_songs.h"
#include "game/screens/scene_index.h"
#include "game/screens/sound_manager.h"

#include <algorithm>
#include <exception>

namespace {

// Thrown from the progress callback to end a song being made when the game quits; the maker
// removes what it wrote, as on any failure.
struct StopMaking : std::exception {
    // Being a std::exception, it is caught in StartNext's worker like any other failure of the
    // maker.
    const char* what() const noexcept override { return "the game is quitting"; }
};

} // namespace

void SongImporter::awake() {
    instance = this;
    // Jobs and the worker must outlive a scene change, since a song may still be in the making
    // when a run starts.
    gameObject().runtime().dontDestroyOnLoad(gameObject());
}

void SongImporter::onDestroy() {
    // The flag goes up before the join: the maker stops at its next progress report, and the join
    // waits for that. Destroying a std::thread that is still joinable would end the program.
    if (work_) work_->stop = true;
    if (worker_.joinable()) worker_.join();
    if (instance.get() == this) instance = nullptr;
}

void SongImporter::Drop(const std::filesystem::path& file) {
    Job job;
    job.id = nextId_++;
    job.file = file;
    if (!maker) {
        // Starting out as Failed, the job is passed over by StartNext and stays until it is
        // dismissed.
        job.state = State::Failed;
        job.message = "Songs cannot be added in this version of the game";
    }
    engine::logInfo("SongImporter: " + file.string() + " dropped");
    jobs_.push_back(std::move(job));
    if (!ListShows())
        ShowNotice(file.filename().string() +
                   (maker ? ": it will be added to your songs on the song list"
                          : ": songs cannot be added in this version of the game"));
}

void SongImporter::Dismiss(int id) {
    // The state is tested too, so a waiting job or the one on the worker cannot be removed this
    // way.
    std::erase_if(jobs_, [id](const Job& j) { return j.id == id && j.state == State::Failed; });
}

bool SongImporter::ListShows() const {
    return gameObject().runtime().activeSceneIndex() == kSceneListSong;
}

void SongImporter::update() {
    engine::Runtime& rt = gameObject().runtime();
    for (const std::string& file : rt.input().droppedFiles())
        Drop(file);
    // Runs in every scene, and before the two steps below: a song finished since the last frame
    // can then join the catalogue, and the next job start, in this same frame.
    Collect();
    if (ListShows()) {
        JoinCatalogue();
        StartNext();
    }
    if (engine::GameObject* panel = notice.get();
        panel && panel->activeSelf() && rt.time().realtimeSinceStartup() >= noticeUntil_)
        panel->setActive(false);
}

void SongImporter::ShowNotice(const std::string& text) {
    if (engine::Text* t = noticeText.get()) t->text = text;
    if (engine::GameObject* panel = notice.get()) panel->setActive(true);
    // A second notice replaces the text and restarts the full time.
    noticeUntil_ = gameObject().runtime().time().realtimeSinceStartup() + kNoticeSeconds;
}

void SongImporter::StartNext() {
    // 0 can mean "none" because job ids start at 1.
    if (workJob_ != 0 || !maker) return;
    auto next = std::find_if(jobs_.begin(), jobs_.end(),
                             [](const Job& j) { return j.state == State::Waiting; });
    if (next == jobs_.end()) return;
    // The previous thread has finished its job but stays joinable until joined, and assigning a
    // new thread over a joinable one would end the program.
    if (worker_.joinable()) worker_.join();
    auto work = std::make_shared<Work>();
    // The worker gets copies of the file, folder and maker, because `jobs_` may move its elements
    // when another file is dropped.
    const std::filesystem::path file = next->file;
    const std::filesystem::path folder = dataDir;
    const bool started =
        engine::startWorker(worker_, "song maker", [work, file, folder, make = maker] {
            SongMakerProgress progress = [work](const std::string& step, double share) {
                if (work->stop) throw StopMaking();
                std::lock_guard lock(work->mutex);
                double& done = work->steps[step];
                // A step's share never goes back: 0.6 followed by 0.4 stays 0.6.
                done = std::max(done, std::clamp(share, 0.0, 1.0));
                // Steps can overlap, so a report that a step is complete does not take the label
                // from one still running; it is used only when there is no label yet.
                if (done < 1 || work->currentStep.empty()) work->currentStep = step;
            };
            std::string title, error;
            try {
                // Called without the mutex held, since the progress callback locks it and would
                // otherwise block on its own thread.
                title = make(file, folder, progress);
            } catch (const std::exception& e) {
                error = e.what();
                // Collect takes an empty error as success, so a failure needs some text.
                if (error.empty()) error = "the song could not be made";
            }
            // Title, error and `finished` change under one lock, so Collect never sees a finished
            // job without its result.
            std::lock_guard lock(work->mutex);
            work->title = std::move(title);
            work->error = std::move(error);
            work->finished = true;
        });
    if (!started) {
        // `work_` and `workJob_` are still unset here, so the next waiting job can be tried on the
        // following frame.
        next->state = State::Failed;
        next->message = "No thread is free to make the song; try again";
        return;
    }
    next->state = State::Making;
    work_ = std::move(work);
    workJob_ = next->id;
}

void SongImporter::Collect() {
    if (!work_) return;
    auto job =
        std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.id == workJob_; });
    std::lock_guard lock(work_->mutex);
    // Progress is copied on every call, before the test for the end, so the card keeps moving
    // while the worker runs.
    if (job != jobs_.end()) {
        job->step = work_->currentStep;
        job->share = OverallShare(work_->steps);
    }
    if (!work_->finished) return;
    if (job != jobs_.end()) {
        if (work_->error.empty()) {
            job->state = State::Made;
            job->share = 1;
            job->message = work_->title;
            engine::logInfo("SongImporter: " + job->file.string() + " added as \"" + work_->title +
                            "\"");
        } else {
            job->state = State::Failed;
            job->message = work_->error;
            engine::logWarning("SongImporter: " + job->file.string() +
                               " cannot be made into a song: " + work_->error);
        }
    }
    work_.reset();
    workJob_ = 0;
}

void SongImporter::JoinCatalogue() {
    if (std::none_of(jobs_.begin(), jobs_.end(),
                     [](const Job& j) { return j.state == State::Made; }))
        return;
    SoundManager* sound = SoundManager::Instance();
    // Without a catalogue the made jobs simply stay in the list, and the next frame tries again.
    if (!sound || !sound->dataSong) return;
    // One merge reads the whole data folder, so it serves all the made jobs together: two songs
    // waiting to join raise the version by 1, not 2.
    for (const std::string& problem : RemergePlayerSongs(*sound->dataSong, dataDir))
        engine::logWarning(problem);
    std::erase_if(jobs_, [](const Job& j) { return j.state == State::Made; });
    ++catalogueVersion_;
}

double SongImporter::OverallShare(const std::map<std::string, double>& steps) {
    // An audio file is decoded, its beats tracked and its audio encoded (beside the decoding);
    // a MIDI file's audio is rendered and then encoded.
    static const std::vector<std::string> audio{"decoding", "tracking beats", "encoding"};
    static const std::vector<std::string> midi{"rendering", "encoding"};
    // A step not heard of yet counts as 0, and each step of the plan weighs the same. Decoding 1,
    // tracking 0.5 and encoding 0.25 give 1.75 / 3, about 0.58; rendering 1 and encoding 0.5 give
    // 0.75.
    const auto& plan = steps.contains("rendering") ? midi : audio;
    double sum = 0;
    for (const std::string& step : plan)
        if (auto it = steps.find(step); it != steps.end()) sum += std::clamp(it->second, 0.0, 1.0);
    return sum / static_cast<double>(plan.size());
}

std::string SongImporter::StepLabel(const std::string& step) {
    if (step.empty()) return "Starting";
    std::string label = step;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label;
}

std::vector<std::string> RemergePlayerSongs(DataSong& catalogue,
                                            const std::filesystem::path& dataDir) {
    auto firstPlayerSong = std::find_if(catalogue.songs.begin(), catalogue.songs.end(),
                                        [](const Song& s) { return s.playerSong; });
    // Erases from the first player's song to the end, so those songs must form one block after the
    // shipped ones. With 10 shipped and 3 of the player's, positions 10 to 12 go; with none of the
    // player's, nothing does.
    catalogue.songs.erase(firstPlayerSong, catalogue.songs.end());
    return MergePlayerSongs(catalogue, dataDir).problems;
}
