// The player's songs in the game: merged after the shipped catalogue, a damaged one marked
// unplayable while the others play, an added song played through by the bot, and progress that
// stays with its song across adds and removes.
#include "engine/engine_context.h"
#include "game/content/beat_text.h"
#include "game/content/player_catalogue.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/player_songs.h"
#include "game/songs/song_maker.h"
#include "session/headless_game.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/songs/song_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace KS = Kestrune::Songs;
namespace KD = Kestrune::Data;
namespace fs = std::filesystem;
using songs_test::Bytes;

namespace {

// Fixture for the tests below. Each test gets its own temporary folder holding one recorded click
// track, clicks.wav, and a "data" folder beside it that serves as the player's data folder, so
// neither songs nor progress carry over from one test to the next.
class PlayerSongs : public ::testing::Test {
protected:
    void SetUp() override {
        // 24 clicks at 120 bpm from 0.5 s put the last one at 0.5 + 23 * 0.5 = 12 s, inside the 13
        // s of sound. The length checks further down expect that 13, so change both together.
        ASSERT_TRUE(songs_test::writeWav(
            dir_ / "clicks.wav",
            songs_test::clickTrack(songs_test::clickTimes(0.5, 120, 24), 13, 44100), 44100));
    }
    // Adds a click-track song and returns its key.
    std::string add(const std::string& title) {
        // The key is built from the title ("Song A" becomes song_a) and also names the song's .bin
        // and .ogg files, which is how the tests find the files to damage. A title already among
        // the songs is refused, so a test must not add the same one twice without removing it in
        // between.
        KS::AddSongOptions o;
        o.file = dir_ / "clicks.wav";
        o.title = title;
        o.dataDir = dataDir();
        return KS::AddPlayerSong(o).key;
    }
    fs::path dataDir() const { return dir_ / "data"; }
    // The win bot playing song `song` of `catalogue` on this data folder.
    HeadlessGameOutcome playWithBot(std::shared_ptr<DataSong> catalogue, int song, int runs,
                                    std::uint32_t seed) const {
        // The catalogue is shared with the caller, not copied: a song marked unplayable during the
        // run is seen so in the caller's catalogue afterwards.
        HeadlessGameOptions options;
        options.catalogue = std::move(catalogue);
        options.dataDir = dataDir();
        options.seed = seed;
        options.logToStderr = false;
        options.bot.song = song;
        options.bot.runs = runs;
        return RunHeadlessGame(options);
    }
    fs::path songsFolder() const { return KD::PlayerCatalogue::Folder(dataDir()); }
    // Each call loads the shipped list afresh, so a merge starts without the player's songs of an
    // earlier merge.
    static std::shared_ptr<DataSong> shipped() {
        return DataSong::LoadFile(DataSong::ShippedFile());
    }
    // Truncates first, so nothing of a longer old file is left behind the new text.
    void overwrite(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    testutil::TempDir dir_;
};

} // namespace

TEST_F(PlayerSongs, FollowTheShippedSongsAndADamagedOneIsMarkedUnplayable) {
    // The order of the adds is the order in the catalogue file. The index 3 used for "Bad Beats"
    // below and the rows of the expected table both depend on it.
    add("Good One");
    const std::string noAudio = add("No Audio");
    const std::string badContent = add("Bad Content");
    add("Bad Beats");
    const std::string badAudio = add("Bad Audio");
    add("Good Two");
    fs::remove(songsFolder() / (noAudio + ".ogg"));
    overwrite(songsFolder() / (badContent + ".bin"), "not a content file at all");
    overwrite(songsFolder() / (badAudio + ".ogg"), std::string(4096, 'x'));
    // The beat text of "Bad Beats" edited by hand into something that is not numbers.
    const fs::path file = KD::PlayerCatalogue::File(dataDir());
    // The stream is a temporary that closes at the end of this statement, before the same file is
    // opened again for writing.
    auto doc = nlohmann::json::parse(std::ifstream(file));
    // The first two fields are numbers and the third is not; the refusal counts fields from 1 and
    // so names field 3.
    doc["songs"][3]["s_TimeBeat"] = "1#2#x";
    std::ofstream(file) << doc.dump();

    auto catalogue = shipped();
    const size_t first = catalogue->songs.size();
    const PlayerSongsMerge merge = MergePlayerSongs(*catalogue, dataDir());
    // Unplayable songs count as added too: they stay in the list with a reason instead of
    // vanishing from it.
    EXPECT_EQ(merge.added, 6);
    ASSERT_EQ(catalogue->songs.size(), first + 6);
    // What the start tells without reading a file (missing, fields, beats), and what reading the
    // files before a song plays finds in those that looked whole.
    struct Expect {
        const char* title;
        const char* atStart;     // empty: not refused at start
        const char* whenChecked; // empty: playable
        bool damaged;
    };
    // One row per add, in the same order. The last column is true just for the two songs that look
    // whole at the start and fail once their files are read; a missing file or bad beat text is a
    // refusal but not damage.
    const Expect expected[] = {
        {"Good One", "", "", false},
        {"No Audio", "audio file", "audio file", false},
        {"Bad Content", "", "content file", true},
        {"Bad Beats", "beat text field 3", "beat text field 3", false},
        {"Bad Audio", "", "is not an OGG Vorbis file", true},
        {"Good Two", "", "", false},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Song& s = catalogue->songs[first + i];
        SCOPED_TRACE(expected[i].title);
        // A song's id is its place in the merged list, so the player's songs go on counting where
        // the shipped ones end.
        EXPECT_EQ(s.id, static_cast<int>(first + i));
        EXPECT_EQ(s.s_Name, expected[i].title);
        EXPECT_TRUE(s.playerSong);
        EXPECT_EQ(ListTitle(s), std::string(kPlayerSongMark) + expected[i].title);
        if (*expected[i].atStart) {
            EXPECT_NE(s.unplayable.find(expected[i].atStart), std::string::npos) << s.unplayable;
            EXPECT_EQ(s.audio, nullptr);
        } else {
            EXPECT_EQ(s.unplayable, "");
            ASSERT_NE(s.audio, nullptr);
            // The merge has not opened the song's files yet, which is why "Bad Content" and "Bad
            // Audio" still pass as playable here.
            EXPECT_TRUE(s.filesUnread);
            EXPECT_EQ(s.audio->name, std::string(KD::PlayerCatalogue::Read(file)[i].audio));
            EXPECT_NEAR(s.audio->length, 13, 0.01) << "the catalogue's length";
        }
    }
    // Just the two songs refused at the start are reported, "No Audio" and "Bad Beats". The report
    // uses the number in the merged list: "No Audio" was added second, hence first + 1.
    ASSERT_EQ(merge.problems.size(), 2u);
    EXPECT_NE(merge.problems[0].find("song " + std::to_string(first + 1) + " \"No Audio\""),
              std::string::npos)
        << merge.problems[0];
    // A shipped song is listed under its plain name, without the player's mark.
    EXPECT_EQ(ListTitle(catalogue->songs[0]), catalogue->songs[0].s_Name);

    // Taken after the merge, so the songs the merge itself refused are not part of the difference
    // measured below.
    const std::uint64_t marksBefore = catalogue->damageMarks;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const int number = static_cast<int>(first + i);
        // Bound before the check runs; being a reference, it shows what the check changes in the
        // song.
        const Song& s = catalogue->songs[first + i];
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(CheckPlayerSong(*catalogue, number), !*expected[i].whenChecked);
        if (*expected[i].whenChecked) {
            EXPECT_NE(s.unplayable.find(expected[i].whenChecked), std::string::npos)
                << s.unplayable;
            EXPECT_EQ(s.audio, nullptr);
        } else {
            EXPECT_EQ(s.unplayable, "");
            ASSERT_NE(s.audio, nullptr);
            EXPECT_EQ(s.audio->file, songsFolder() / s.audio->name);
            // The tolerance is wider than for the catalogue's length above, as this length comes
            // from the encoded file.
            EXPECT_NEAR(s.audio->length, 13, 0.05) << "the file's own length";
        }
        EXPECT_EQ(s.damaged, expected[i].damaged);
    }
    // Each song found unplayable only now counts once, so a list shown redraws its card.
    EXPECT_EQ(catalogue->damageMarks, marksBefore + 2);
    // Asking again about "Bad Content" gives the same answer without raising the count a second
    // time.
    EXPECT_FALSE(CheckPlayerSong(*catalogue, static_cast<int>(first + 2)));
    EXPECT_EQ(catalogue->damageMarks, marksBefore + 2);
    // Numbers just outside the list, below and above, are answered with false.
    EXPECT_FALSE(CheckPlayerSong(*catalogue, -1));
    EXPECT_FALSE(CheckPlayerSong(*catalogue, static_cast<int>(catalogue->songs.size())));
}

TEST_F(PlayerSongs, ACatalogueFileThatDoesNotReadAddsNothing) {
    // No song was added in this test, so the folder does not exist yet, and opening a file for
    // writing does not create it.
    fs::create_directories(songsFolder());
    // The first text breaks off in the middle of the array; the second is valid JSON but has no
    // "songs" member.
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {{"{\"songs\": [", "not valid JSON"}, {"[1, 2]", "\"songs\" array"}};
    for (const auto& c : cases) {
        overwrite(KD::PlayerCatalogue::File(dataDir()), c.text);
        auto catalogue = shipped();
        const size_t count = catalogue->songs.size();
        const PlayerSongsMerge merge = MergePlayerSongs(*catalogue, dataDir());
        EXPECT_EQ(merge.added, 0);
        EXPECT_EQ(catalogue->songs.size(), count);
        ASSERT_EQ(merge.problems.size(), 1u);
        EXPECT_NE(merge.problems[0].find(c.problem), std::string::npos) << merge.problems[0];
    }
    // An entry that is not a song keeps its place, unplayable; the next one plays.
    overwrite(KD::PlayerCatalogue::File(dataDir()), "{\"songs\": [{\"s_Name\": \"Half\"}, 7]}");
    auto catalogue = shipped();
    const PlayerSongsMerge merge = MergePlayerSongs(*catalogue, dataDir());
    // Both entries take a place although neither is a whole song, so the numbers of songs after
    // such an entry would not shift.
    EXPECT_EQ(merge.added, 2);
    EXPECT_EQ(catalogue->songs[catalogue->songs.size() - 2].s_Name, "Half");
    EXPECT_NE(catalogue->songs.back().unplayable.find("not an object"), std::string::npos);
}

TEST_F(PlayerSongs, AnAddedSongPlaysWithTheBotBesideADamagedOne) {
    add("Broken");
    const std::string key = add("Mine");
    overwrite(songsFolder() / "broken.bin", "");
    auto catalogue = shipped();
    // Counted before the merge: "Broken" will take the number equal to the shipped count and
    // "Mine" the one after it, so mine - 1 is the broken song.
    const int mine = static_cast<int>(catalogue->songs.size()) + 1;
    MergePlayerSongs(*catalogue, dataDir());

    // The broken song's content file is read when its run starts: the run is refused, naming
    // it, and the song is shown unplayable from then on.
    const HeadlessGameOutcome broken = playWithBot(catalogue, mine - 1, 1, 7);
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.error.find("broken.bin is damaged"), std::string::npos) << broken.error;
    EXPECT_NE(catalogue->songs[static_cast<size_t>(mine - 1)].unplayable.find("is damaged"),
              std::string::npos);

    // Runs on the same catalogue, in which the broken song is now marked, to show that the mark
    // does not stop its neighbour.
    const HeadlessGameOutcome outcome = playWithBot(catalogue, mine, 1, 7);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_FALSE(outcome.results.empty());
    // The last result is taken because a first launch can put a run of song 0 before the one asked
    // for.
    const RunResult& last = outcome.results.back();
    EXPECT_EQ(last.song, mine);
    EXPECT_EQ(last.title, "Mine");
    EXPECT_TRUE(last.won);
    EXPECT_TRUE(last.botRun);
    EXPECT_GT(last.score, 0);
}

namespace {

// One song's stored progress, read in a context of the data folder's own.
struct Progress {
    // The defaults are what a song without progress reads as, so the tests compare with Progress{}
    // to say "never played, never liked".
    int highScore = 0;
    int rank = 0;
    bool liked = false;
    bool operator==(const Progress&) const = default;
};

// Reads songs 0 to count - 1. The getters take just a song number, so the context opened here
// decides whose progress they see; it closes on return, before another game opens the folder.
std::vector<Progress> progressOf(const fs::path& dataDir, int count) {
    engine::EngineContext context({.dataFolder = dataDir, .logToStderr = false});
    std::vector<Progress> out;
    for (int n = 0; n < count; ++n)
        out.push_back({PlayerPrefsController::getHigScoreMusic(n),
                       PlayerPrefsController::getRankMusic(n),
                       PlayerPrefsController::getLikeMusic(n)});
    return out;
}

} // namespace

TEST_F(PlayerSongs, ProgressStaysWithItsSongWhenOneBeforeItIsRemoved) {
    add("Song A");
    add("Song B");
    auto catalogue = shipped();
    // The number "Song A" will get in the merge; "Song B" gets first + 1.
    const int first = static_cast<int>(catalogue->songs.size());
    MergePlayerSongs(*catalogue, dataDir());
    {
        // Progress on a shipped song, and a like on A.
        engine::EngineContext context({.dataFolder = dataDir(), .logToStderr = false});
        // Three distinct values on a shipped song, compared again at the end of the test to show
        // that changes among the player's songs leave it alone. The block ends the context before
        // the bot's game starts on the same folder.
        PlayerPrefsController::setHigScoreMusic(1, 4321);
        PlayerPrefsController::setRankMusic(1, 2);
        PlayerPrefsController::setLikeMusic(1, 1);
        PlayerPrefsController::setLikeMusic(first, 1);
    }
    const HeadlessGameOutcome outcome = playWithBot(catalogue, first, 1, 5);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_TRUE(outcome.results.back().won);

    // Covers the shipped songs and A and B, as the state to compare with after the removal.
    const std::vector<Progress> before = progressOf(dataDir(), first + 2);
    ASSERT_GT(before[first].highScore, 0) << "A was played";
    ASSERT_EQ(before[first].rank, 3);
    ASSERT_TRUE(before[first].liked);
    ASSERT_EQ(before[first + 1], Progress{}) << "B was not played";

    // B now moves down to A's old number. If progress were looked up by number alone, B would show
    // A's score, rank and like.
    KS::RemovePlayerSong(dataDir(), "song_a");
    add("Song C");
    add("Song A"); // the same title again is another song
    catalogue = shipped();
    MergePlayerSongs(*catalogue, dataDir());
    // The player's songs are now B, C and the new A, at first, first + 1 and first + 2.
    ASSERT_EQ(catalogue->songs.size(), static_cast<size_t>(first + 3));
    EXPECT_EQ(catalogue->songs[first].s_Name, "Song B");
    const std::vector<Progress> after = progressOf(dataDir(), first + 3);
    // B was never played, C is new, and the new A must not inherit from the removed song of that
    // title.
    for (int n = first; n < first + 3; ++n)
        EXPECT_EQ(after[n], Progress{}) << catalogue->songs[n].s_Name << " shows progress";
    for (int n = 0; n < first; ++n)
        EXPECT_EQ(after[n], before[n]) << "shipped song " << n;
    EXPECT_EQ(after[1], (Progress{4321, 2, true}));
}

TEST_F(PlayerSongs, AListeningMidiGetsAPlayableBeatAndTheBotWinsIt) {
    // Notes on every sixteenth (hi-hat) and eighth (melody), none in a band, at 100 bpm.
    const Bytes midi = songs_test::listeningMidi({{0, 100}}, 16);
    std::ofstream(dir_ / "listen.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(midi.data()),
               static_cast<std::streamsize>(midi.size()));
    KS::AddSongOptions o;
    o.file = dir_ / "listen.mid";
    o.title = "Listen";
    o.dataDir = dataDir();
    const KS::AddSongReport r = KS::AddPlayerSong(o);
    // At 100 bpm a quarter note lasts 0.6 s, an eighth 0.3 s and a sixteenth 0.15 s; level 1 is
    // the quarter notes.
    EXPECT_EQ(r.gridLevel, 1);
    auto catalogue = shipped();
    const int number = static_cast<int>(catalogue->songs.size());
    MergePlayerSongs(*catalogue, dataDir());
    // Repeats the game's own steps, parsing the beat text and then thinning it by the song's
    // distance, to compare with the count that the add reported.
    const std::vector<float> kept =
        KD::RetainedBeats(*KD::ParseBeatText(catalogue->songs[number].s_TimeBeat, nullptr),
                          catalogue->songs[number].distanceBeat);
    EXPECT_EQ(kept.size(), r.kept) << "add counts what the game keeps";
    std::vector<float> gaps;
    for (size_t i = 1; i < kept.size(); ++i)
        gaps.push_back(kept[i] - kept[i - 1]);
    // Sorted so that the middle element is the median gap, which a few odd gaps cannot move far.
    // The range below holds the quarter's 0.6 s but neither the eighth's 0.3 s nor the half note's
    // 1.2 s.
    std::sort(gaps.begin(), gaps.end());
    ASSERT_FALSE(gaps.empty());
    EXPECT_GE(gaps[gaps.size() / 2], 0.4f);
    EXPECT_LE(gaps[gaps.size() / 2], 0.8f);

    const HeadlessGameOutcome outcome = playWithBot(catalogue, number, 3, 11);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // Counts the runs of this song apart from any others, so that three wins are really three runs
    // of it.
    int runs = 0;
    for (const RunResult& run : outcome.results)
        if (run.song == number) { // (a first launch plays song 0 first)
            ++runs;
            EXPECT_TRUE(run.won) << "run " << runs;
        }
    EXPECT_EQ(runs, 3);
}
