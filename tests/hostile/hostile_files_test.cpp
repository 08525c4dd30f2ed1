// Both programs against a data folder that holds hostile files (made here, small): FLAC without
// a length or with a false one, cut-off OGG and MP3, deeply nested JSON, duplicate keys, numbers
// out of range, FIFOs and links to /dev/zero in songs/, names that leave the folder. Every run
// must end (no hang) with an exit status, not a signal (no abort), say what is wrong in a
// sentence, and leave the data folder's files as they were, except those the run was asked to
// write.
#include "game/content/player_catalogue.h"
#include "hostile/hostile_runner.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/songs/song_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Outcome = hostile::Run;

namespace {

// Drives the two programs as child processes over data folders that each test damages in its own
// way. One folder with a single song is built for the whole suite, and the fixture's constructor
// copies it for each test, so a test may ruin its copy. Most checks go through expect(), which
// takes a snapshot, runs the program, takes a second snapshot and compares status, message and
// files. It also adds to the totals printed when the suite ends. Steps within one test build on
// the folder as the step before left it, so their order matters.
constexpr int kRate = 22050;
// The key the tool gives the title "Base Song". The song's files are named after it
// (base_song.ogg, base_song.bin), and `remove` takes it as its argument.
constexpr const char* kKey = "base_song";

// The files every game start writes itself (its stores, its log, the folder lock).
const std::vector<std::string> kGameOwn = {"settings.db", "events.db", "pitchrun", ".lock",
                                           "songs/.lock"};

// A file that cannot be opened gives an empty string rather than an error, so a caller that must
// tell missing from empty has to ask for existence itself.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes have left this process
// before the next child process opens the file.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// At 120 beats a minute there are two clicks a second, and two are taken off to stay clear of the
// end: 12 s asks for 24 - 2 = 22 clicks.
std::vector<float> clicks(double seconds) {
    return songs_test::clickTrack(
        songs_test::clickTimes(0.5, 120, static_cast<int>(seconds * 2) - 2), seconds, kRate);
}

// A FLAC file whose STREAMINFO gives `totalSamples` (36 bits) instead of the true count: 0 is
// "unknown", as a stream written to a pipe carries it.
void writeFlacClaiming(const fs::path& file, std::uint64_t totalSamples) {
    ASSERT_TRUE(songs_test::writeSound(file, clicks(12), kRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    std::string bytes = readText(file);
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    // fLaC, the block header (4 bytes), then 13 bytes before the count's top 4 bits.
    bytes[21] = static_cast<char>((static_cast<unsigned char>(bytes[21]) & 0xF0) |
                                  ((totalSamples >> 32) & 0x0F));
    // The low 32 bits follow in bytes 22 to 25, highest byte first. A claim of 66150 samples is
    // 0x00010266, so the four bytes become 00 01 02 66 and the four bits in byte 21 are 0. The
    // upper half of byte 21 belongs to another field and was kept by the mask.
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(22 + i)] =
            static_cast<char>((totalSamples >> (24 - 8 * i)) & 0xFF);
    writeText(file, bytes);
}

// Keeps the first half, rounded down, so the headers at the front survive and the sound breaks off
// in the middle: 8001 bytes become 4000.
void cutInHalf(const fs::path& file) {
    const std::string bytes = readText(file);
    writeText(file, bytes.substr(0, bytes.size() / 2));
}

// {"songs": [[[[...]]]]} nested `depth` lists deep.
std::string nestedCatalogue(int depth) {
    // Built as text, with no JSON value nested this deep ever made in the test process. A depth of
    // 2 gives {"songs": [[]]}.
    return "{\"songs\": " + std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']') + "}";
}

struct Totals {
    int runs = 0, aborts = 0, hangs = 0, changedOutside = 0;
};
// One object for the whole process, made on first use. expect() adds to it, and it outlives the
// fixtures, which are made anew for each test.
Totals& totals() {
    static Totals t;
    return t;
}

class HostileFiles : public ::testing::Test {
protected:
    // The shared folder is made by the tool itself, so the tests start from files in the form the
    // tool writes. The add must come before the listing, which is where the song's number is read
    // from.
    static void SetUpTestSuite() {
        base_ = new testutil::TempDir;
        ASSERT_TRUE(songs_test::writeWav(*base_ / "clicks.wav", clicks(12), kRate));
        const Outcome add =
            hostile::run({content(), "add", (*base_ / "clicks.wav").string(), "--title",
                          "Base Song", "--data-dir", (*base_ / "data").string()});
        ASSERT_EQ(add.exitCode, 0) << add.err;
        const Outcome listed = hostile::run(
            {game(), "--headless", "--list", "--data-dir", (*base_ / "data").string()});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        // The tab after the title makes this match the end of a column, not the beginning of a
        // longer title.
        const auto at = listed.out.find("Base Song\t");
        ASSERT_NE(at, std::string::npos) << listed.out;
        // Goes back to the start of the song's line, where its number stands; stoi stops at the
        // first character that is not a digit. If the song is on the first line, rfind gives npos,
        // and npos + 1 wraps to 0, the start of the text.
        const auto lineStart = listed.out.rfind('\n', at - 1);
        songNumber_ = std::stoi(listed.out.substr(lineStart + 1));
    }
    // The counts cover the tests that ran in this process, so a filtered run prints smaller
    // numbers.
    static void TearDownTestSuite() {
        delete base_;
        base_ = nullptr;
        const Totals& t = totals();
        std::cout << "hostile corpus: " << t.runs << " runs, aborts " << t.aborts << ", hangs "
                  << t.hangs << ", files changed outside what was asked " << t.changedOutside
                  << "\n";
    }

    // dir_ is a member and so exists before this body runs. The test framework makes a new fixture
    // object for each test, which is what gives each one an undamaged copy.
    HostileFiles() { fs::copy(*base_ / "data", data(), fs::copy_options::recursive); }

    static std::string game() { return hostile::program("pitchrun").string(); }
    static std::string content() { return hostile::program("pitchrun-content").string(); }
    fs::path data() const { return dir_ / "data"; }
    fs::path songs() const { return data() / "songs"; }
    fs::path catalogue() const { return songs() / "songs.json"; }
    std::string song() const { return std::to_string(songNumber_); }
    std::vector<std::string> list() const {
        return {game(), "--headless", "--list", "--data-dir", data().string()};
    }
    // The seed is fixed so that repeated runs start from the same one, and the song is named by
    // the number found in SetUpTestSuite.
    std::vector<std::string> play() const {
        return {game(),   "--headless", "--data-dir", data().string(),
                "--seed", "1",          "--song",     song()};
    }
    // Takes its arguments by value because it edits them: the program goes first, as run()
    // expects, and the folder last. tool({"list"}) becomes the tool's path, list, --data-dir and
    // the data folder.
    std::vector<std::string> tool(std::vector<std::string> args) const {
        args.insert(args.begin(), content());
        args.push_back("--data-dir");
        args.push_back(data().string());
        return args;
    }
    // Parses the file afresh at each call and throws if it is not valid JSON, so it cannot be used
    // after a test has written a broken catalogue.
    nlohmann::json doc() const { return nlohmann::json::parse(readText(catalogue())); }
    // Changes one field of the first song and keeps the rest of the file, including what earlier
    // calls set. A test that wants a single bad field must therefore put the previous one right
    // first.
    void setEntry(const std::string& field, const nlohmann::json& value) {
        nlohmann::json d = doc();
        d["songs"][0][field] = value;
        writeText(catalogue(), d.dump());
    }

    // Runs and checks: the status, the message, no signal, no hang, and no file of the data
    // folder changed but those in `written` (prefixes) and those the game writes on every start.
    Outcome expect(const std::vector<std::string>& argv, int status, const std::string& message,
                   const std::vector<std::string>& written = {},
                   const std::vector<std::string>& environment = {}) {
        // These are prefixes, not whole names: "pitchrun" also covers pitchrun.log, and "songs/"
        // covers everything in the songs folder.
        std::vector<std::string> skip = kGameOwn;
        skip.insert(skip.end(), written.begin(), written.end());
        // Both snapshots must leave out the same names; otherwise a name skipped in only one of
        // them would be reported as created or removed.
        const hostile::Snapshot before = hostile::snapshot(data(), skip);
        const Outcome r = hostile::run(argv, 60, environment);
        const std::vector<std::string> touched =
            hostile::changed(before, hostile::snapshot(data(), skip));
        Totals& t = totals();
        ++t.runs;
        // The booleans add 0 or 1. A run killed at the time limit keeps signal 0, so it counts as
        // a hang and not as an abort too.
        t.aborts += r.signal != 0;
        t.hangs += r.hung;
        t.changedOutside += !touched.empty();
        // These checks do not stop at the first mismatch, so one run reports everything that is
        // wrong with it and the caller still gets the result. A hung run has exit code -1 and so
        // fails the status check as well.
        EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal << "\n" << r.err;
        EXPECT_FALSE(r.hung) << "still running after 60 s";
        EXPECT_EQ(r.exitCode, status) << r.err << r.out;
        // The message may come from either stream. An empty message is found in any text, so
        // passing "" leaves the wording unchecked.
        EXPECT_NE((r.err + r.out).find(message), std::string::npos)
            << "expected \"" << message << "\" in:\n"
            << r.err << r.out;
        for (const std::string& name : touched)
            ADD_FAILURE() << "the run changed " << name;
        return r;
    }

    testutil::TempDir dir_;
    // Shared by the tests, which only copy from it or use its clicks.wav as input. A test that
    // wrote here would change the start of those that run after it.
    static testutil::TempDir* base_;
    static int songNumber_;
};

testutil::TempDir* HostileFiles::base_ = nullptr;
int HostileFiles::songNumber_ = 0;

// ---------------------------------------------------------------- sound files

TEST_F(HostileFiles, FlacWithoutALengthOrWithAFalseOnePlaysInTheGameAndIsAddedByTheTool) {
    // The claims are 0 for unknown, 2^36 - 1 as the largest count the field can hold, and 3 *
    // 22050 = 66150, which is 3 s of a sound that lasts 12 s.
    for (const std::uint64_t claim :
         {std::uint64_t{0}, (std::uint64_t{1} << 36) - 1, std::uint64_t{3} * kRate}) {
        SCOPED_TRACE("header claims " + std::to_string(claim) + " samples");
        writeFlacClaiming(dir_ / "claim.flac", claim);
        // As the song's own audio (the game tells the format by the first bytes).
        fs::copy_file(dir_ / "claim.flac", songs() / (std::string(kKey) + ".ogg"),
                      fs::copy_options::overwrite_existing);
        expect(list(), 0, "Base Song");
        // 66150 samples at 22050 a second make the 3.0 s in the message. The other two claims must
        // not keep the song from playing.
        if (claim == std::uint64_t{3} * kRate) // believed, and shorter than the catalogue says
            expect(play(), 1, "is cut short: it holds 3.0 s of the 12.0 s the catalogue gives");
        else
            expect(play(), 0, "song " + song() + " \"Base Song\"");
        // The window's song list decodes the chosen song's preview on its worker.
        expect({game(), "--data-dir", data().string(), "--seed", "1", "--screenshot",
                (dir_ / "shot.png").string(), "--at-frame", "240", "--input", "tap@200:0.5,0.5"},
               0, "", {}, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
        fs::remove(dir_ / "shot.png");
        // An add writes the catalogue and the new song's files, so the whole songs folder is
        // declared as written.
        expect(tool({"add", (dir_ / "claim.flac").string(), "--title", "Claim"}), 0,
               "added \"Claim\"", {"songs/"});
        // Takes the song out again, so that the next claim starts with one entry and adds the
        // title "Claim" for the first time.
        expect(tool({"remove", "claim"}), 0, "removed claim", {"songs/"});
    }
}

// The same cut file gets two answers: the game refuses it where the catalogue states a longer
// length, and the tool accepts it as a new song, where no earlier length contradicts it.
TEST_F(HostileFiles, CutOffOggAndMp3AreReadAsFarAsTheyGo) {
    // Clicks over noise: the sound, not the codec's headers, makes most of the file.
    std::vector<float> noisy = clicks(12);
    std::uint32_t seed = 1;
    for (float& s : noisy) {
        // A fixed starting value gives the same noise on each run. Unsigned arithmetic wraps at 32
        // bits by definition, so the overflow is intended.
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^24 gives 0 up to
        // just under 1, so the noise added lies between -0.025 and 0.025.
        s += 0.05f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    ASSERT_TRUE(
        songs_test::writeSound(dir_ / "cut.ogg", noisy, kRate, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    cutInHalf(dir_ / "cut.ogg");
    fs::copy_file(dir_ / "cut.ogg", songs() / (std::string(kKey) + ".ogg"),
                  fs::copy_options::overwrite_existing);
    expect(list(), 0, "Base Song");
    // Shorter than the catalogue's length: refused with the lengths, never an abort.
    expect(play(), 1, "is cut short: it holds");
    expect(tool({"add", (dir_ / "cut.ogg").string(), "--title", "Cut Ogg"}), 0, "added \"Cut Ogg\"",
           {"songs/"});
    // A false result here means that the library cannot encode MP3, not that the program failed.
    // Returning instead of skipping lets the OGG checks above count as passed.
    if (!songs_test::writeSound(dir_ / "cut.mp3", noisy, kRate,
                                SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)) {
        std::cout << "this libsndfile writes no MP3: the cut-off MP3 case is left out\n";
        return;
    }
    cutInHalf(dir_ / "cut.mp3");
    expect(tool({"add", (dir_ / "cut.mp3").string(), "--title", "Cut Mp3"}), 0, "added \"Cut Mp3\"",
           {"songs/"});
}

// ---------------------------------------------------------------- special files

TEST_F(HostileFiles, FifosAndDeviceLinksAreRefusedWithoutWaitingOrReading) {
    // Opening a FIFO for reading waits for a writer, and /dev/zero never ends. A program that
    // opened or read these without first asking what they are would run into the time limit and be
    // counted as a hang.
    const fs::path bin = songs() / (std::string(kKey) + ".bin");
    const fs::path ogg = songs() / (std::string(kKey) + ".ogg");
    const struct Case {
        const char* name;
        std::function<void()> make;
        const char* gameMessage;
        int toolStatus; // `list` reads the catalogue only
    } cases[] = {
        {"FIFO as the content file",
         [&] {
             // The old file must go first: neither mkfifo nor create_symlink replaces an existing
             // path.
             fs::remove(bin);
             ASSERT_EQ(mkfifo(bin.c_str(), 0644), 0);
         },
         "is a FIFO, not a regular file", 0},
        {"content file linked to /dev/zero",
         [&] {
             fs::remove(bin);
             fs::create_symlink("/dev/zero", bin);
         },
         "is a character device, not a regular file", 0},
        {"audio linked to /dev/zero",
         [&] {
             fs::remove(ogg);
             fs::create_symlink("/dev/zero", ogg);
         },
         "is a character device, not a regular file", 0},
        {"FIFO as the catalogue",
         [&] {
             fs::remove(catalogue());
             ASSERT_EQ(mkfifo(catalogue().c_str(), 0644), 0);
         },
         "is a FIFO, not a regular file", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a fresh copy, so the damage of one does not reach the next.
        // remove_all deletes a link itself, not the device it points to.
        fs::remove_all(data());
        fs::copy(*base_ / "data", data(), fs::copy_options::recursive);
        c.make();
        // For the game a bad file among the player's songs is reported but does not fail the
        // listing, so the status is 0 even when the catalogue itself is a FIFO.
        expect(list(), 0, c.gameMessage);
        expect(tool({"list"}), c.toolStatus, c.toolStatus ? c.gameMessage : "");
    }
    // A catalogue named on the command line is treated as a wrong option, hence status 2 and not
    // the 0 of the cases above.
    expect(
        {game(), "--headless", "--list", "--data-dir", data().string(), "--catalogue", "/dev/zero"},
        2, "/dev/zero is a character device, not a regular file");
    for (const char* input : {"/dev/zero", "fifo"}) {
        SCOPED_TRACE(input);
        // The comparison goes through std::string because comparing two char pointers would
        // compare addresses, not text.
        const fs::path file = input == std::string("fifo") ? dir_ / "input.fifo" : input;
        if (file != "/dev/zero") {
            ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        }
        expect(tool({"add", file.string(), "--title", "Special"}), 1, "not a regular file");
    }
}

// A file that is there and regular is read only when its song is about to play (a start reads
// none of the player's files): damaged, it is refused then, with the same sentence, and the
// other songs are not touched.
TEST_F(HostileFiles, DamagedFilesThatLookWholeAreRefusedWhenTheSongIsToPlay) {
    const struct Case {
        const char* name;
        std::string file;
        const char* gameMessage;
    } cases[] = {
        {"audio that is not a sound file", std::string(kKey) + ".ogg", "is not an OGG Vorbis file"},
        {"content file that does not decrypt", std::string(kKey) + ".bin", ".bin is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data());
        fs::copy(*base_ / "data", data(), fs::copy_options::recursive);
        // Played whole once, so that the window opens on the song list with it chosen.
        expect(play(), 0, " \"Base Song\": won");
        // The file stays regular and has a plausible size, so its kind gives nothing away and only
        // reading its content shows the damage.
        writeText(songs() / c.file, std::string(20000, 'x'));
        const Outcome listed = expect(list(), 0, "Base Song");
        // The song is still listed and the complaint is absent, which shows that listing did not
        // look into the file.
        EXPECT_EQ(listed.err.find(c.gameMessage), std::string::npos) << "no file read to list";
        const Outcome played = expect(play(), 1, c.gameMessage);
        EXPECT_NE(played.err.find(" \"Base Song\" "), std::string::npos) << played.err;
        // The window's song list reads the chosen song's files before its preview, and logs
        // why it cannot be played.
        expect({game(), "--data-dir", data().string(), "--seed", "1", "--screenshot",
                (dir_ / "shot.png").string(), "--at-frame", "240"},
               0, "", {}, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
        fs::remove(dir_ / "shot.png");
        // The window run ends with status 0 although the song cannot be played, so the reason has
        // to be looked for in the log.
        const std::string log = readText(data() / "pitchrun.log");
        EXPECT_NE(log.find("\"Base Song\" cannot be played: "), std::string::npos) << log;
        EXPECT_NE(log.find(c.gameMessage), std::string::npos) << log;
    }
}

// ---------------------------------------------------------------- catalogues

TEST_F(HostileFiles, CataloguesThatCannotBeReadFaithfullyAreRefusedAndNeverRewritten) {
    // Cuts at the last closing brace, which ends the document, and goes on from there: {"songs":
    // [...]} becomes {"songs": [...], "songs": []}. A reader that kept the last of two equal keys
    // would see no songs, and writing that back would lose the player's.
    const std::string duplicate = [&] {
        const std::string text = readText(catalogue());
        // The same document with a second, empty "songs" list after the first.
        return text.substr(0, text.rfind('}')) + ", \"songs\": []}";
    }();
    const struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"nested 100000 deep", nestedCatalogue(100000), "nests deeper than 64 levels"},
        {"two songs keys", duplicate, "the key \"songs\" appears twice in one object"},
        {"a number beyond a double",
         [&] {
             // Edited as text because 1e400 is valid JSON syntax but has no finite double, the
             // largest being about 1.8e308, so it could not be put in through the parsed document.
             // The entry must contain "tempo": without it `at` is npos and substr throws.
             std::string t = readText(catalogue());
             const auto at = t.find("\"tempo\"");
             return t.substr(0, at) + "\"huge\": 1e400, " + t.substr(at);
         }(),
         "holds a number beyond the range of a double"},
        {"not UTF-8", "{\"songs\": [{\"s_Name\": \"\xff\xfe\"}]}", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(catalogue(), c.text);
        expect(list(), 0, c.message);
        // With the catalogue refused, the song's number no longer names a song, so the fault lies
        // in the option and the status is 2, not 1.
        expect(play(), 2, "--song " + song());
        expect(tool({"list"}), 1, c.message);
        expect(tool({"add", (*base_ / "clicks.wav").string(), "--title", "Another"}), 1, c.message);
        expect(tool({"remove", kKey}), 1, c.message);
        // Compares the bytes, so even a rewrite with the same content but another layout would
        // fail.
        EXPECT_EQ(readText(catalogue()), c.text);
    }
}

TEST_F(HostileFiles, NamesThatLeaveTheSongsFolderAreRefused) {
    const fs::path outside = dir_ / "outside";
    // A real content file is placed outside, so that a name which was followed would find
    // something to open or delete.
    fs::copy_file(songs() / (std::string(kKey) + ".bin"), outside.string() + ".bin");
    // The first name climbs to the root and comes down again: from /tmp/x/data/songs four steps up
    // reach /, and further steps would stay there. The second is absolute. The third goes down one
    // folder and up two, which ends beside the songs folder instead of in it.
    for (const std::string& name : {"../../../../" + outside.relative_path().string(),
                                    outside.string(), std::string("a/../../outside")}) {
        SCOPED_TRACE(name);
        setEntry("name_bin", name);
        expect(list(), 0, "field 'name_bin' must name a file inside");
        expect(play(), 1, "has no audio and cannot be played");
        expect(tool({"list"}), 1, "field 'name_bin' must name a file inside");
        // The hostile name is also given as the song to remove. The refusal must come before any
        // deletion, which the next check confirms.
        expect(tool({"remove", name}), 1, "field 'name_bin' must name a file inside");
        EXPECT_TRUE(fs::exists(outside.string() + ".bin"));
    }
    // Puts the first field right again, so that the message can only come from 'audio'.
    setEntry("name_bin", kKey);
    setEntry("audio", "../../outside.ogg");
    expect(tool({"list"}), 1, "field 'audio' must name a file inside the songs folder");
}

TEST_F(HostileFiles, TheToolKeepsWhatItDoesNotChange) {
    // Serves as the expected document too: the catalogue is compared with it after the add and
    // again after the remove.
    nlohmann::json d = doc();
    d["comment"] = "mine";
    d["songs"][0]["typeSong"] = "Ad";
    d["songs"][0]["id"] = 7;
    d["songs"][0]["myNote"] = {{"rating", 5}, {"tags", {"fast", "loud"}}};
    d["songs"][0]["bigNumber"] = 1e300;
    writeText(catalogue(), d.dump(1));
    expect(tool({"add", (*base_ / "clicks.wav").string(), "--title", "Second"}), 0,
           "added \"Second\"", {"songs/"});
    nlohmann::json after = doc();
    // Must stop the test on failure, since the lines below index the second entry.
    ASSERT_EQ(after["songs"].size(), 2u);
    EXPECT_EQ(after["comment"], "mine");
    EXPECT_EQ(after["songs"][0], d["songs"][0]);
    // The new entry gets 1 although the first one holds 7, so the id is not the highest one plus
    // one, and the first entry is not renumbered to make room.
    EXPECT_EQ(after["songs"][1]["id"], 1);
    expect(tool({"remove", "second"}), 0, "removed second", {"songs/"});
    after = doc();
    // Compares values, not text, so key order and spacing may differ, but an added, lost or
    // altered key fails.
    EXPECT_EQ(after, d);
    EXPECT_FALSE(fs::exists(songs() / "second.bin"));
    // distanceBeat beyond a float is named, and the file stays as it is.
    setEntry("distanceBeat", 1e300);
    // Read after the bad value went in: the file must keep it as it is. 1e300 fits a double, so it
    // passes as JSON, but it is far beyond a float's 3.4e38 and has to be caught by the field's
    // own check.
    const std::string text = readText(catalogue());
    expect(tool({"list"}), 1, "field 'distanceBeat' must be a number from 0 to");
    expect(tool({"add", (*base_ / "clicks.wav").string(), "--title", "Third"}), 1,
           "field 'distanceBeat' must be a number from 0 to");
    EXPECT_EQ(readText(catalogue()), text);
}

TEST_F(HostileFiles, OneBadEntryDoesNotHideTheOthersFromTheToolsList) {
    nlohmann::json d = doc();
    // Copied before the first entry is spoilt below; taken later, the copy would carry the bad
    // distance too.
    nlohmann::json second = d["songs"][0];
    second["s_Name"] = "Second Song";
    second["id"] = 1;
    d["songs"].push_back(second);
    d["songs"][0]["distanceBeat"] = 1e300;
    writeText(catalogue(), d.dump(1));
    const std::string text = readText(catalogue());
    // The status is 1 because an entry could not be read, yet the readable one still goes to
    // standard output. The message counts songs from 0.
    const Outcome r =
        expect(tool({"list"}), 1, "song 0: field 'distanceBeat' must be a number from 0 to");
    EXPECT_NE(r.out.find("\tSecond Song\t"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Base Song"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("1 of 2 entries cannot be read and are not listed"), std::string::npos)
        << r.err;
    EXPECT_EQ(readText(catalogue()), text);
}

TEST_F(HostileFiles, TheToolListsTitlesAndLengthsAsATerminalCanShowThem) {
    // Holds a real tab, line break and escape character. Printed raw, the tab would shift the
    // listing's columns and the escape would recolour the terminal, so they must come out as \t,
    // \n and \x1B.
    setEntry("s_Name", "Tab\there\nnew line \x1b[31mred");
    setEntry("audio_length", 1000.5);
    const Outcome r = expect(tool({"list"}), 0, "Tab\\there\\nnew line \\x1B[31mred");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    setEntry("audio_length", 1e308);
    expect(tool({"list"}), 1, "field 'audio_length' must be a number from 0 to 1800");
    // The catalogue still holds the bad length from above, yet the message is about the title, so
    // a wrong option is reported even then.
    expect(tool({"add", (*base_ / "clicks.wav").string(), "--title", "\xff\xfe"}), 1,
           "--title: the title is not UTF-8 text");
}

// ---------------------------------------------------------------- the game's own writes

TEST_F(HostileFiles, TheTraceNeverOverwritesTheDataFolderAndAFailedOneSaysSo) {
    for (const char* store : {"settings.db", "events.db", "pitchrun.log", "songs/songs.json"}) {
        SCOPED_TRACE(store);
        // A store that does not exist yet reads as an empty string. If the file is there after the
        // refused run, it must still match that, so a newly created one could only be empty.
        const std::string before = readText(data() / store);
        std::vector<std::string> args = play();
        args.insert(args.end(), {"--trace", (data() / store).string()});
        expect(args, 2, "the trace goes to a file of its own");
        if (fs::exists(data() / store)) {
            EXPECT_EQ(readText(data() / store), before);
        }
    }
    // Through a link to a store.
    fs::create_symlink(data() / "settings.db", dir_ / "trace-link");
    // The link's own path lies outside the data folder, so the refusal has to come from where it
    // leads, not from its name.
    std::vector<std::string> args = play();
    args.insert(args.end(), {"--trace", (dir_ / "trace-link").string()});
    expect(args, 2, "the trace goes to a file of its own");
    args = play();
    // /dev/full opens normally and fails on writing, so the error shows up only once the trace is
    // written: status 1, where a refused path gives 2.
    args.insert(args.end(), {"--trace", "/dev/full"});
    expect(args, 1, "--trace /dev/full: the trace could not be written (No space left on device)");
}

TEST_F(HostileFiles, TheListingReadsAReadOnlyDataFolder) {
    // A played song, so that the stores hold progress to show.
    expect(play(), 0, "song " + song() + " \"Base Song\"");
    const Outcome writable = expect(list(), 0, "Base Song");
    // The same folder seen through a read-only mount (the permission bits do not stop root).
    const fs::path readOnly = dir_ / "read-only";
    fs::create_directory(readOnly);
    // Mounting needs privileges that many test machines do not give, so a refusal skips the test
    // instead of failing it.
    if (::mount(data().c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here (" << std::strerror(errno) << ")";
    // Unmounts on every way out of the test, including the skip and the failed assertion below. As
    // a local it is destroyed before the fixture's folder is, so the cleanup of that folder does
    // not walk into the mount.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{readOnly};
    // Linux ignores the read-only flag on the call that makes a bind mount, so it takes this
    // second call to set it.
    if (::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "no read-only remount here (" << std::strerror(errno) << ")";
    ASSERT_NE(::access(readOnly.c_str(), W_OK), 0) << "the mount is writable";
    const Outcome r =
        expect({game(), "--headless", "--list", "--data-dir", readOnly.string()}, 0, "Base Song");
    EXPECT_EQ(r.out, writable.out);
    // Besides giving the same listing, the run must not complain that it could not write its
    // stores.
    EXPECT_EQ(r.err, "") << r.err;
}

TEST_F(HostileFiles, ALogThatCannotBeWrittenIsSaidAndTheGamePlaysOn) {
    // The link can be made only once the real log is gone. The log is refused for being a link,
    // before the full device behind it matters, and the game still ends with 0.
    fs::remove(data() / "pitchrun.log");
    fs::create_symlink("/dev/full", data() / "pitchrun.log");
    expect(play(), 0, "is a link; only a regular file is written");
}

// ---------------------------------------------------------------- starts

TEST_F(HostileFiles, ARememberedSongThatIsGoneFallsBackToTheFirstSong) {
    // A first run remembers the player's song; then its entry goes.
    expect(play(), 0, "song " + song() + " \"Base Song\"");
    writeText(catalogue(), "{\"songs\": []}");
    // No --song is given, so the choice falls to the remembered song. Its entry is gone, and the
    // run must start song 0 instead of failing.
    expect({game(), "--headless", "--data-dir", data().string(), "--seed", "1"}, 0, "song 0 \"");
}

TEST_F(HostileFiles, ADisplayThatDoesNotAnswerIsSaid) {
    // Under the leak checker: a leak of libdbus's own, left by SDL's try of the display, is
    // not ours (tests/hostile/lsan.supp).
    const std::string suppressions =
        "LSAN_OPTIONS=suppressions=" PITCHRUN_SOURCE_DIR "/tests/hostile/lsan.supp";
    // Entries that end in "=" remove the variable, so neither Wayland nor a driver set by the test
    // environment can step in and SDL tries the display that is not there.
    const std::vector<std::string> environment = {
        "DISPLAY=:97", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy",
        suppressions};
    // A missing display alone is reported and the run ends with 0; with a window size asked for,
    // as in the next run, it is a failure.
    expect({game(), "--data-dir", data().string(), "--seed", "1"}, 0,
           "no display answers at DISPLAY=:97", {}, environment);
    expect({game(), "--data-dir", data().string(), "--seed", "1", "--window", "720x1280"}, 1,
           "the window asked for (--window 720x1280) cannot open", {}, environment);
}

TEST_F(HostileFiles, BadOptionsNameTheValueAndTheRule) {
    // The values are ones a lenient parser would take: strtol in base 10 reads "0x258" as 0, " 5"
    // as 5 and "1e3" as 1. The twenty nines do not fit in 64 bits, so overflow must end in the
    // same message as any other bad number.
    const struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--screenshot", "x.png", "--at-frame", "-1"}, "is not a whole number from 1 to"},
        {{"--screenshot", "x.png", "--at-frame", "99999999999999999999"},
         "99999999999999999999 is not a whole number from 1 to 5184000"},
        {{"--offset", ""}, "\"\" is not a whole number of milliseconds"},
        {{"--offset", "0x258"}, "\"0x258\" is not a whole number of milliseconds"},
        {{"--offset", " 5"}, "\" 5\" is not a whole number of milliseconds"},
        {{"--offset", "1e3"}, "\"1e3\" is not a whole number of milliseconds"},
        {{"--window", "1x1"},
         "--window 1x1: the width and the height must each be from 64 to "
         "16384 points"},
        {{"--headless", "--window", "720x1280"}, "--window 720x1280: applies to the window only"},
        {{"--headless", "--fullscreen"}, "--fullscreen: applies to the window only"},
        {{"--headless", "--input", "tap@5:0.5,0.5"}, "--input: applies to the window only"},
        {{"--screenshot", "x.png", "--at-frame", "10", "--input", "drag@5:0,0>1,1/2000000000"},
         "a drag takes from 1 to 100000 steps"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{game(), "--data-dir", data().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Each case ends with the option or value it is about, so the last argument is enough to
        // name it in a failure.
        SCOPED_TRACE(c.args.back());
        expect(args, 2, c.message);
    }
}

} // namespace
