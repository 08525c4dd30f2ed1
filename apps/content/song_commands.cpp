// add, list and remove: the player's songs in the data folder's songs/ folder.
#include "apps/content/song_commands.h"

#include "engine/platform.h"
#include "game/content/beat_text.h"
#include "game/content/player_catalogue.h"
#include "game/songs/signal_cleanup.h"
#include "game/songs/song_maker.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace KD = Kestrune::Data;
namespace KS = Kestrune::Songs;
namespace fs = std::filesystem;

// The option targets that CLI11 writes into while parsing. The constructor binds them by
// reference, so this object has to stay at one address until parsing and the chosen command are
// over. One set of fields serves all three subcommands, since main requires exactly one subcommand
// per call.
struct SongCommands::State {
    CLI::App* add = nullptr;
    CLI::App* list = nullptr;
    CLI::App* remove = nullptr;
    // An empty dataDir means the game's own data folder, and empty markers mean the beats come
    // from the difficulty band.
    std::string file, title, dataDir, difficulty = "Easy", markers, key;
    // Stays empty when --distance is not given, so the add can tell a chosen spacing from the
    // default.
    std::optional<float> distance;
    bool asNew = false;
};

namespace {

std::string seconds(double s, int decimals = 1) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f s", decimals, s);
    return buf;
}

// Minutes and seconds, rounded to the nearest second before splitting, so 59.5 gives "1:00" and
// never "0:60".
std::string minutes(double s) {
    // The negated comparison also catches NaN, which a plain s < 0 would let through. The upper
    // bound keeps the conversion to int in range.
    if (!(s >= 0) || s > 1e7) return "?"; // no length a song can have
    const int whole = static_cast<int>(s + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", whole / 60, whole % 60);
    return buf;
}

// Each threshold is the lower edge of the next level: 0.5 is eighth notes, 1 quarter notes, 2 half
// notes, and 4 or more every fourth quarter note.
const char* gridLevelName(double quarters) {
    return quarters < 1   ? "the notes on every eighth note"
           : quarters < 2 ? "the notes on every quarter note"
           : quarters < 4 ? "the notes on every half note"
                          : "the notes on every fourth quarter note";
}

// The add's progress on standard error: on a terminal one line rewritten in place with each
// step's share; otherwise one line per step.
class StepPrinter {
public:
    // Asks about standard error, not standard output, so redirecting the results to a file leaves
    // the live progress line as it is.
    StepPrinter() : terminal_(isatty(STDERR_FILENO) == 1) {}
    void tell(const std::string& step, double share) {
        // Held while printing as well as while changing the members, so calls from several threads
        // cannot mix their output.
        std::lock_guard lock(mutex_);
        if (!terminal_) {
            // Without a terminal the share is ignored, and repeated reports of a step print
            // nothing after its first line.
            if (std::find(told_.begin(), told_.end(), step) == told_.end()) {
                told_.push_back(step);
                std::cerr << step << "...\n";
            }
            return;
        }
        // The map keeps one share per step, sorted by name, so steps hold their relative order on
        // the line whichever reports next, and finished ones stay visible.
        shares_[step] = share;
        std::string line;
        for (const auto& [name, done] : shares_) {
            // A long step name is cut at 63 characters, which may lose its percentage but cannot
            // overrun the buffer. Shares outside 0 to 1 show as 0% or 100%.
            char part[64];
            std::snprintf(part, sizeof part, "%s%s %3.0f%%", line.empty() ? "" : ", ", name.c_str(),
                          std::clamp(done, 0.0, 1.0) * 100);
            line += part;
        }
        // Returns to the first column and erases to the end of the line before writing, so a
        // shorter line leaves no remains of a longer one.
        std::cerr << "\r\033[K" << line << std::flush;
        shown_ = true;
    }
    // Erases the progress line so that the next message starts on an empty one. A second call, or
    // one without a terminal, prints nothing because shown_ is then false.
    void end() {
        std::lock_guard lock(mutex_);
        if (shown_) std::cerr << "\r\033[K" << std::flush;
        shown_ = false;
    }

private:
    const bool terminal_;
    std::mutex mutex_;
    std::vector<std::string> told_;
    std::map<std::string, double> shares_;
    bool shown_ = false;
};

fs::path dataFolder(const std::string& given) {
    return given.empty() ? engine::persistentDataPath() : fs::path(given);
}

int fail(const std::string& message) {
    std::cerr << "pitchrun-content: " << message << "\n";
    return 1;
}

// Checks the option texts first, so a bad value returns 1 before the add begins. Exceptions from
// the add itself pass through to SongCommands::run, which prints them.
int runAdd(const SongCommands::State& s) {
    KS::AddSongOptions o;
    o.file = s.file;
    o.title = s.title;
    o.dataDir = dataFolder(s.dataDir);
    o.distance = s.distance;
    o.asNew = s.asNew;
    // NUM_TYPE parses as a difficulty, and the notes command takes it, but it is refused here as a
    // band to take beats from.
    if (!KD::ParseDifficulty(s.difficulty, o.difficulty) ||
        o.difficulty == KD::Difficulty::NUM_TYPE)
        return fail("unknown difficulty \"" + s.difficulty +
                    "\" (SuperEasy, Easy, Normal, Advanced, SuperHard)");
    if (!s.markers.empty() && s.markers != "auto")
        return fail("--markers takes only \"auto\" (the kick and snare of MIDI channel 10)");
    o.drumMarkers = s.markers == "auto";
    StepPrinter steps;
    // Holds a reference to the local printer, so it must not be called once this function has
    // returned.
    o.progress = [&steps](const std::string& step, double share) { steps.tell(step, share); };
    KS::InstallSignalCleanup();
    // Called on the spot, so the report can be const while a failure still passes through the
    // catch.
    const KS::AddSongReport r = [&] {
        try {
            return KS::AddPlayerSong(o);
        } catch (...) {
            // Clears the progress line before the exception travels on; otherwise the error
            // message would be written onto the end of it.
            steps.end();
            throw;
        }
    }();
    steps.end();
    if (r.notesInNoBand > 0)
        std::cout << "warning: " << r.notesInNoBand
                  << " notes lie in no band and count as Easy (--markers auto takes the drum "
                     "track's kick and snare instead)\n";
    std::cout << "added \"" << KS::TrimTitle(o.title) << "\" as " << r.key << " ("
              << (r.fromMidi ? (o.drumMarkers ? "MIDI, drum markers"
                                              : std::string("MIDI, ") +
                                                    KD::DifficultyName(o.difficulty) + " band")
                             : "audio, beat tracking")
              << ")\n"
              << "beats found: " << r.found << "\n"
              << "kept after thinning: " << r.kept << " (distanceBeat "
              << KD::FormatFloat(r.distanceBeat) << " s)\n";
    char tempo[32];
    std::snprintf(tempo, sizeof tempo, "%.1f bpm", r.tempo);
    std::cout << "tempo: " << tempo;
    if (r.tempoChanges > 0)
        std::cout << " at the start, " << r.tempoChanges << " tempo change"
                  << (r.tempoChanges == 1 ? "" : "s") << " followed";
    std::cout << "\n";
    if (r.gridLevel > 0) std::cout << "beat level: " << gridLevelName(r.gridLevel) << "\n";
    if (r.faded > 0)
        std::cout << "left out: " << r.faded
                  << " beats where the music has faded (quieter than a seventh of the song)\n";
    for (const auto& [from, to] : r.emptyStretches)
        std::cout << "warning: no beat from " << minutes(from) << " to " << minutes(to)
                  << " though the music plays: the beat tracker lost the beat there\n";
    if (r.filled > 0)
        std::cout << "filled: " << r.filled
                  << " beats from the other parts where the chosen notes pause for more than 4 s\n";
    std::cout << "length: " << minutes(r.length) << " (" << seconds(r.length) << ")\n"
              << "content file: " << r.content.string() << "\n"
              << "audio: " << r.audio.string() << "\n"
              << "catalogue: " << r.catalogue.string() << "\n";
    return 0;
}

// Prints one tab-separated row per readable entry to standard output and the problems to standard
// error. Having no songs counts as success and prints no header.
int runList(const SongCommands::State& s) {
    const fs::path dataDir = dataFolder(s.dataDir);
    const fs::path file = KD::PlayerCatalogue::File(dataDir);
    const auto songs = KD::PlayerCatalogue::ReadForListing(file);
    if (songs.empty()) {
        std::cout << "no songs of your own in " << KD::PlayerCatalogue::Folder(dataDir).string()
                  << " (pitchrun-content add FILE --title TITLE)\n";
        return 0;
    }
    // An entry that is not well formed is named with its reason; the others are listed.
    std::cout << "key\ttitle\tbeats\tdistanceBeat\ttempo\tlength\n";
    int bad = 0;
    for (const KD::PlayerCatalogue::Listed& listed : songs) {
        if (!listed.entry) {
            ++bad;
            std::cerr << "pitchrun-content: " << KD::TerminalSafe(listed.problem) << "\n";
            continue;
        }
        const KD::PlayerSongEntry& e = *listed.entry;
        // A beat text that does not parse becomes an empty list, so the row is still printed. The
        // beats column counts what RetainedBeats keeps at the entry's own distanceBeat, not the
        // times stored.
        const std::vector<float> times =
            KD::ParseBeatText(e.beatText, nullptr).value_or(std::vector<float>{});
        char tempo[32];
        std::snprintf(tempo, sizeof tempo, "%.1f bpm", e.tempo);
        std::cout << KD::TerminalSafe(e.key) << "\t" << KD::TerminalSafe(e.title) << "\t"
                  << KD::RetainedBeats(times, e.distanceBeat).size() << "\t"
                  << KD::FormatFloat(e.distanceBeat) << " s\t" << tempo << "\t"
                  << minutes(e.audioLength) << "\n";
    }
    // One unreadable entry is enough for exit status 1, even though the other songs were listed.
    if (bad == 0) return 0;
    std::cerr << "pitchrun-content: " << bad << " of " << songs.size()
              << " entries cannot be read and are not listed; add and remove leave the file as it "
                 "is until they are mended\n";
    return 1;
}

// The confirmation is printed only if the removal returns; an exception skips it and becomes the
// error message in SongCommands::run.
int runRemove(const SongCommands::State& s) {
    KS::RemovePlayerSong(dataFolder(s.dataDir), s.key);
    std::cout << "removed " << s.key << "\n";
    return 0;
}

} // namespace

// Must run before the app parses its arguments. The state is allocated first because every option
// below binds to one of its members.
SongCommands::SongCommands(CLI::App& app) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.add = app.add_subcommand("add", "Add a song of your own from a MIDI file or an audio file "
                                      "(WAV, FLAC, OGG, MP3) to the data folder's songs/");
    s.add->add_option("FILE", s.file, "MIDI file or audio file")->required();
    s.add->add_option("--title", s.title, "the song's title on the song list")->required();
    s.add->add_option("--difficulty", s.difficulty,
                      "MIDI: the band the beats come from (SuperEasy, Easy, Normal, Advanced, "
                      "SuperHard); Easy by default");
    s.add->add_option("--distance", s.distance,
                      "distanceBeat, the least spacing of kept beats in seconds (default: 0.3, "
                      "or less for a steady beat just under it)");
    s.add->add_option("--markers", s.markers,
                      "auto: MIDI beats from the kick and snare of channel 10");
    s.add->add_flag("--as-new", s.asNew,
                    "add the song even when one of the same title is there (keeps both)");
    s.list = app.add_subcommand("list", "List the songs of your own");
    s.remove = app.add_subcommand("remove", "Remove a song of your own");
    s.remove->add_option("ID", s.key, "the song's key, as list shows it")->required();
    // Each subcommand gets its own --data-dir, all writing the same string.
    for (CLI::App* c : {s.add, s.list, s.remove})
        c->add_option("--data-dir", s.dataDir, "the data folder (default: the game's)");
}

// Defined here, where State is complete, because the unique_ptr in the header cannot delete an
// incomplete type.
SongCommands::~SongCommands() = default;

// An empty result tells main that none of these three was chosen, so it goes on to its own
// commands. Call it only after parsing, since parsed() decides the choice.
std::optional<int> SongCommands::run() {
    const State& s = *state_;
    int (*command)(const State&) = s.add->parsed()      ? runAdd
                                   : s.list->parsed()   ? runList
                                   : s.remove->parsed() ? runRemove
                                                        : nullptr;
    if (!command) return std::nullopt;
    // main calls this outside its own guarded wrapper, so an exception that escaped here would end
    // the program without the one-line message and exit status 1.
    try {
        return command(s);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
