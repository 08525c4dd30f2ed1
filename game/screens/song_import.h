// SongImporter: the player's own songs made from files dropped onto the window. It lives for the
// whole application (placed by the loading scene beside SoundManager) and reads every frame's
// dropped files. Each file becomes a job; the jobs are made one after the other on a worker
// thread of their own, through the same maker as the content tool's `add` (the program hands it
// over as a SongMaker), so the frames keep coming while a song is decoded, its beats tracked, its
// audio rendered and encoded.
//
// Work starts only while the song list shows: a file dropped during a run waits for the list (a
// run keeps the machine to itself) and a short notice says so at once. A made song joins the
// catalogue on the frame thread, again only while the list shows: the player's songs are read
// again from the data folder and appended after the shipped ones, so the new one is last, with
// its mark, and playable. The list draws a card for every job not yet in the catalogue (its
// progress, or the maker's message when the file cannot be made into a song; a failed card is
// dismissed by the player).
//
// Frame thread only, except the maker and its progress, which run on the worker.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {
class GameObject;
class Text;
} // namespace engine

class DataSong;

// Hears the step a song is at ("decoding", "tracking beats", "rendering", "encoding") and the
// share of it done, 0 to 1; called from the maker's threads.
using SongMakerProgress = std::function<void(const std::string& step, double share)>;
// Makes the file into one of the player's songs in `dataDir` and returns its title; throws a
// std::exception whose message says why the file cannot be made into a song.
using SongMaker = std::function<std::string(const std::filesystem::path& file,
                                            const std::filesystem::path& dataDir,
                                            const SongMakerProgress& progress)>;

class SongImporter : public engine::Behaviour {
public:
    static SongImporter* Instance() { return instance.get(); }

    enum class State {
        Waiting, // dropped, not started (another is being made, or the list is not showing)
        Making,  // on the worker
        Made,    // in the player's catalogue file, joins the list when it shows
        Failed,  // cannot be made into a song: `message` says why
    };
    struct Job {
        int id = 0;
        std::filesystem::path file;
        State state = State::Waiting;
        std::string step;    // the step being made ("decoding", ...); empty before the first
        double share = 0;    // of the whole song, 0 to 1
        std::string message; // Failed: why; Made: the song's title
    };

    static constexpr double kNoticeSeconds = 4;     // how long a notice outside the list shows
    static constexpr int kNoticeSortingOrder = 900; // above the scenes, below the ads' panel

    SongMaker maker;                        // none: a drop is refused with a message on its card
    std::filesystem::path dataDir;          // where the player's songs are kept
    engine::Ref<engine::GameObject> notice; // the notice panel (on this object's canvas)
    engine::Ref<engine::Text> noticeText;

    // The jobs not yet in the catalogue, in drop order.
    const std::vector<Job>& Jobs() const { return jobs_; }
    // Counts each time made songs joined the catalogue: the list rebuilds when it changes.
    std::uint64_t CatalogueVersion() const { return catalogueVersion_; }
    // Forgets a failed job (the player dismissed its card).
    void Dismiss(int id);
    // Adds a file as if it were dropped (the frame's dropped files come here too).
    void Drop(const std::filesystem::path& file);
    // The overall share of a song made so far from the steps' shares heard.
    static double OverallShare(const std::map<std::string, double>& steps);
    // The step as a card shows it ("Decoding", "Tracking beats", ...).
    static std::string StepLabel(const std::string& step);

protected:
    void awake() override;
    void update() override;
    void onDestroy() override;

private:
    // What the worker and the frame thread share, under its mutex; the worker holds it alive.
    struct Work {
        std::mutex mutex;
        std::map<std::string, double> steps;
        std::string currentStep;
        bool finished = false;
        std::string title, error;
        std::atomic<bool> stop{false};
    };
    void StartNext();
    void Collect();
    void JoinCatalogue();
    void ShowNotice(const std::string& text);
    bool ListShows() const;

    static inline engine::Ref<SongImporter> instance;
    std::vector<Job> jobs_;
    int nextId_ = 1;
    std::thread worker_;
    std::shared_ptr<Work> work_;
    int workJob_ = 0; // the job on the worker; 0: none
    std::uint64_t catalogueVersion_ = 0;
    double noticeUntil_ = 0;
};

// Puts the player's songs of `dataDir` in `catalogue` again: the ones there are dropped and the
// data folder's are appended after the shipped songs. Returns the problems MergePlayerSongs
// reports.
std::vector<std::string> RemergePlayerSongs(DataSong& catalogue,
                                            const std::filesystem::path& dataDir);
