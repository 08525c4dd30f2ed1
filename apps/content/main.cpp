// pitchrun-content: the content tool. Encrypts MIDI files into content files and back, prints a
// file's header and tracks, and prints the notes of a difficulty or the beat text for the
// catalogue. Inputs are MIDI or content files, told apart by their bytes, up to the largest
// content file the game accepts. Bad input: one message on stderr and exit status 1; no output
// file is touched.
#include "apps/content/song_commands.h"
#include "engine/assets_folder.h"
#include "engine/log.h"
#include "engine/regular_file.h"
#include "engine/replace_file.h"
#include "game/content/beat_text.h"
#include "game/content/binary_content.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace BC = Kestrune::Synth::BinaryContent;
namespace KC = Kestrune::Content;
namespace KD = Kestrune::Data;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A failure the tool reports as its one message.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Refuses, before reading a byte, a file larger than any content file the game accepts.
Bytes readFile(const std::string& path) {
    std::string error;
    const auto text = engine::readRegularFile(path, KD::kMaxContentFileBytes, "file", error);
    if (!text) throw ToolError(error);
    return Bytes(text->begin(), text->end());
}

// Replaces the target in one rename through a temporary file of its own, so a failed run leaves
// the old file whole and a link at any fixed name is never followed.
void writeFile(const std::string& path, const Bytes& data) {
    try {
        engine::replaceFile(path, data);
    } catch (const fs::filesystem_error& e) {
        throw ToolError(path + ": cannot be written: " + e.code().message());
    }
}

// The MIDI bytes of an input, decided by what the bytes are: a file the MIDI reader takes is a
// MIDI file, one that decrypts is a content file; otherwise both readers' errors are reported.
struct MidiInput {
    Bytes midi;
    bool plain = false;
};

MidiInput midiOf(const std::string& path, Bytes raw) {
    std::string asMidi;
    try {
        BC::BinaryContentFile check(raw);
        return {std::move(raw), true};
    } catch (const BC::MidiLoadError& e) {
        asMidi = std::string(e.what()) + " Cause: " + e.cause();
    }
    try {
        return {KC::CryptoHelper::DeCryptContentFile(raw), false};
    } catch (const KC::DecryptError& e) {
        throw ToolError(path + " is neither a MIDI file (" + asMidi + ") nor a content file (" +
                        e.what() + ")");
    }
}

KD::Difficulty parseDifficulty(const std::string& name) {
    KD::Difficulty d{};
    if (!KD::ParseDifficulty(name, d))
        throw ToolError("unknown difficulty \"" + name +
                        "\" (SuperEasy, Easy, Normal, Advanced, SuperHard, NUM_TYPE)");
    return d;
}

// The notes exactly as the game generates them from the content file's MIDI bytes.
KD::NoteList generate(const Bytes& midi, KD::Difficulty difficulty) {
    KD::NoteList notes;
    std::string error;
    bool done = false;
    KD::ContentNoteGenerator().GenerateNotes(
        midi, difficulty, [](float, const KD::NoteList&) {},
        [&](const KD::NoteList& list) {
            notes = list;
            done = true;
        },
        [&](const std::string& text) { error = text; });
    if (!done) throw ToolError(error.empty() ? "no notes were generated" : error);
    return notes;
}

const char* formatName(BC::MidiFormat f) {
    switch (f) {
    case BC::MidiFormat::SingleTrack:
        return "SingleTrack";
    case BC::MidiFormat::MultiTrack:
        return "MultiTrack";
    case BC::MidiFormat::MultiSong:
        return "MultiSong";
    }
    return "?";
}

void printInfo(const std::string& path, const Bytes& raw) {
    const auto [midi, plain] = midiOf(path, raw);
    BC::BinaryContentFile file(midi);
    const BC::BinaryContentHeader& h = file.MidiHeader();
    std::cout << "file: " << path << "\n";
    if (plain)
        std::cout << "kind: MIDI file, " << raw.size() << " bytes\n";
    else
        std::cout << "kind: content file, " << raw.size() << " bytes (" << midi.size()
                  << " bytes of MIDI)\n";
    std::cout << "format: " << formatName(h.MidiFormat) << "\n"
              << "tracks: " << file.tracks.size() << "\n"
              << "ticks per quarter note: " << h.deltaTicksPerQuarterNote
              << (h.TimeFormat == BC::MidiTimeFormat::FamesPerSecond ? " (FamesPerSecond)"
                                                                     : " (TicksPerBeat)")
              << "\n";
    const auto tempos =
        file.getAllMidiEventsofType(BC::MidiChannelEvent::None, BC::MidiMetaEvent::Tempo, true);
    if (tempos.empty()) {
        std::cout << "tempo: none (500000 us per quarter note, 120 bpm assumed)\n";
    } else {
        file.MicroSecondsPerQuarterNote(std::get<std::uint32_t>(tempos.front()->Parameters()[0]));
        std::cout << "tempo: " << file.MPQN << " us per quarter note (" << file.BPM << " bpm)";
        if (tempos.size() > 1)
            std::cout << ", " << tempos.size() - 1 << " later tempo events unused";
        std::cout << "\n";
    }
    for (std::size_t i = 0; i < file.tracks.size(); ++i) {
        const BC::BinaryContentTrack& t = file.tracks[i];
        std::cout << "track " << i << ": \"" << t.trackName << "\", " << t.midiEvents.size()
                  << " events, " << t.notesPlayed << " notes, " << t.totalTime << " ticks\n";
    }
}

void printNotes(const KD::NoteList& notes, bool json) {
    if (!json) {
        std::cout << "noteOrder\ttimeAppear\tduration\tnodeID\tstringIndex\ttype\n";
        for (const KD::NoteData& n : notes)
            std::cout << n.noteOrder << '\t' << KD::FormatFloat(n.timeAppear) << '\t'
                      << KD::FormatFloat(n.duration) << '\t' << n.nodeID << '\t' << n.stringIndex
                      << '\t' << KD::NoteDataTypeName(n.type) << '\n';
        return;
    }
    // Numbers only, fixed names and booleans: written directly, floats with up to 7 digits.
    std::cout << "[";
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const KD::NoteData& n = notes[i];
        std::cout << (i ? ",\n " : "\n ") << "{\"timeAppear\": " << KD::FormatFloat(n.timeAppear)
                  << ", \"nodeID\": " << n.nodeID
                  << ", \"duration\": " << KD::FormatFloat(n.duration)
                  << ", \"stringIndex\": " << n.stringIndex << ", \"noteOrder\": " << n.noteOrder
                  << ", \"type\": \"" << KD::NoteDataTypeName(n.type)
                  << "\", \"isSlash\": " << (n.isSlash ? "true" : "false")
                  << ", \"isShake\": " << (n.isShake ? "true" : "false") << "}";
    }
    std::cout << (notes.empty() ? "]\n" : "\n]\n");
}

// Runs one command; every failure becomes the message it prints.
int guarded(const std::function<void()>& run) {
    try {
        run();
        return 0;
    } catch (const BC::MidiLoadError& e) {
        std::cerr << "pitchrun-content: " << e.what() << " Cause: " << e.cause() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "pitchrun-content: " << e.what() << "\n";
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The tool reports its own errors; the game's diagnostic lines stay out of its output.
    engine::setLogToStderr(false);

    CLI::App app{"PitchRun content tool: song content files (encrypted MIDI files)"};
    app.require_subcommand(1);
    std::string in, out, difficultyName = "Easy";
    bool json = false;

    CLI::App* encrypt = app.add_subcommand("encrypt", "Encrypt a MIDI file into a content file");
    encrypt->add_option("IN", in, "MIDI file")->required();
    encrypt->add_option("OUT", out, "content file to write")->required();

    CLI::App* decrypt = app.add_subcommand("decrypt", "Decrypt a content file into a MIDI file");
    decrypt->add_option("IN", in, "content file")->required();
    decrypt->add_option("OUT", out, "MIDI file to write")->required();

    CLI::App* info =
        app.add_subcommand("info", "Print the header and tracks of a content or MIDI file");
    info->add_option("FILE", in, "content file or MIDI file")->required();

    CLI::App* notes = app.add_subcommand("notes", "Print the notes of one difficulty");
    notes->add_option("FILE", in, "content file")->required();
    notes
        ->add_option("--difficulty", difficultyName,
                     "SuperEasy, Easy, Normal, Advanced, SuperHard or NUM_TYPE")
        ->required();
    notes->add_flag("--json", json, "print a JSON array of notes");

    CLI::App* beats =
        app.add_subcommand("beats", "Print the beat text of one difficulty (default Easy)");
    beats->add_option("FILE", in, "content file")->required();
    beats->add_option("--difficulty", difficultyName, "difficulty, Easy by default");

    SongCommands songs(app);
    std::string assets;
    app.add_option("--assets", assets,
                   "Folder of the game's files, where the content key lies (default: "
                   "share/pitchrun beside the installed program, or assets/ in a build tree; "
                   "the " +
                       std::string(engine::kAssetsVariable) + " variable also names it)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 1;
    }

    if (!assets.empty()) engine::setAssetsPath(assets);
    if (const auto status = songs.run()) return *status;
    if (encrypt->parsed())
        return guarded([&] {
            const Bytes midi = readFile(in);
            BC::BinaryContentFile check(midi); // only files the game can read are encrypted
            writeFile(out, KC::CryptoHelper::EnCryptContentFile(midi));
        });
    if (decrypt->parsed())
        return guarded([&] {
            const Bytes midi = KC::CryptoHelper::DeCryptContentFile(readFile(in));
            BC::BinaryContentFile check(midi);
            writeFile(out, midi);
        });
    if (info->parsed()) return guarded([&] { printInfo(in, readFile(in)); });
    if (notes->parsed())
        return guarded([&] {
            const KD::Difficulty d = parseDifficulty(difficultyName);
            printNotes(generate(midiOf(in, readFile(in)).midi, d), json);
        });
    if (beats->parsed())
        return guarded([&] {
            const KD::Difficulty d = parseDifficulty(difficultyName);
            const KD::NoteList list = generate(midiOf(in, readFile(in)).midi, d);
            // An empty beat text is no song: the catalogue refuses it.
            if (list.empty()) throw ToolError(in + " has no " + KD::DifficultyName(d) + " notes");
            std::cout << KD::CatalogueBeatText(list) << "\n";
        });
    return 1;
}
