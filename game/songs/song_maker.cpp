// The add and remove pipeline of the player's songs.
#include "game/songs/song_maker.h"

#include "engine/regular_file.h"
#include "engine/replace_file.h"

#include "game/content/beat_text.h"
#include "game/content/binary_content.h"
#include "game/content/player_catalogue.h"
#include "game/songs/beat_tracking.h"
#include "game/songs/marker_content.h"
#include "game/songs/midi_beats.h"
#include "game/songs/midi_render.h"
#include "game/songs/signal_cleanup.h"
#include "game/songs/sound_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <variant>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace Kestrune::Songs {

namespace fs = std::filesystem;
namespace BC = Synth::BinaryContent;
using Data::PlayerCatalogue;
using Data::PlayerSongEntry;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Largest MIDI file read (the content tool's limit).
constexpr std::uintmax_t kMaxMidiBytes = 16ull * 1024 * 1024;

// The file's bytes when it is a Standard MIDI File; empty for any other file (audio is read
// in blocks by its decoder, never whole).
Bytes readMidiInput(const fs::path& file) {
    {
        // Only a regular file: a FIFO would block, a device be read for ever.
        std::string error;
        engine::RegularFile opened;
        if (!opened.open(file, "input file", error)) throw SongError(error);
    }
    std::error_code ec;
    if (!fs::exists(file, ec)) throw SongError(file.string() + ": no such file");
    if (fs::is_directory(file, ec)) throw SongError(file.string() + ": is a directory");
    const auto size = fs::file_size(file, ec);
    if (ec) throw SongError(file.string() + ": cannot be read: " + ec.message());
    if (size == 0) throw SongError(file.string() + ": the file is empty");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SongError(file.string() + ": cannot be read: " + std::strerror(errno));
    char magic[4] = {};
    in.read(magic, 4);
    if (in.gcount() < 4 || std::memcmp(magic, "MThd", 4) != 0) return {};
    if (size > kMaxMidiBytes) throw SongError(file.string() + ": a MIDI file larger than 16 MiB");
    in.seekg(0);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw SongError(file.string() + ": cannot be read");
    return data;
}

void report(const Progress& progress, const char* step, double share) {
    if (progress) progress(step, share);
}

// What one input gives before anything is written.
struct Made {
    // Seconds as found; AddPlayerSong passes them through CleanBeats before use.
    std::vector<float> beats;
    // Called only once the beats have been accepted and the song's key is chosen, so a refused
    // song places no audio in the player's folder.
    std::function<void(const fs::path&)> writeAudio; // writes the OGG Vorbis file
};

Made fromMidi(const AddSongOptions& o, const Bytes& midi, AddSongReport& r) {
    Made m;
    try {
        MidiBeats beats = o.drumMarkers ? DrumBeatsOf(midi) : BandBeatsOf(midi, o.difficulty);
        if (beats.times.empty())
            throw SongError(o.file.string() +
                            (o.drumMarkers
                                 ? ": no kick or snare notes (35, 36, 38, 40) on MIDI channel 10"
                                 : std::string(": no notes in the ") +
                                       Data::DifficultyName(o.difficulty) + " band"));
        m.beats = std::move(beats.times);
        r.tempo = beats.firstTempo;
        r.notesInNoBand = o.drumMarkers ? 0 : beats.notesInNoBand;
        r.tempoChanges = beats.tempoChanges;
        r.gridLevel = beats.level;
        r.filled = beats.filled;
    } catch (const BC::MidiLoadError& e) {
        throw SongError(o.file.string() + ": the MIDI file is damaged or cut short (" + e.cause() +
                        "); save or export it again from the program that made it");
    } catch (const SongError&) {
        throw;
    } catch (const std::exception& e) {
        throw SongError(o.file.string() + ": " + e.what());
    }
    m.writeAudio = [midi, &r, progress = o.progress](const fs::path& target) {
        try {
            const RenderedSound sound =
                RenderMidi(midi, [&](double share) { report(progress, "rendering", share); });
            report(progress, "rendering", 1);
            report(progress, "encoding", 0);
            r.length = sound.length();
            WriteOggVorbis(target, sound.stereo, 2, kRenderRate);
            report(progress, "encoding", 1);
        } catch (const std::exception& e) {
            throw SongError(std::string("the MIDI file's audio cannot be made: ") + e.what());
        }
    };
    return m;
}

// Creates a new, private file named after `pattern` (its trailing "XXXXXX" made unique) and
// returns its name. The name is registered for removal on SIGINT and SIGTERM before the file
// exists, so a signal at any moment leaves nothing behind (mkstemp would create the file before
// it could be registered).
fs::path CreateRemovedOnSignal(std::string pattern, std::optional<RemoveOnSignal>& removal) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::size_t stem = pattern.size() - std::min<std::size_t>(pattern.size(), 6);
    std::random_device entropy;
    std::mt19937 pick(entropy());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = stem; i < pattern.size(); ++i)
            pattern[i] = kLetters[letter(pick)];
        removal.emplace(pattern);
        const int fd = ::open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return pattern;
        }
        const int error = errno;
        removal.reset();
        if (error != EEXIST)
            throw SongError("cannot make a temporary file in " +
                            fs::temp_directory_path().string() + ": " + std::strerror(error));
    }
    throw SongError("cannot make a temporary file in " + fs::temp_directory_path().string() +
                    ": every name tried is taken");
}

// The OGG Vorbis encoding of a sound file, made on its own thread (straight from the file, block
// by block) into a file of its own in the system's temporary folder (created exclusively, and
// removed on SIGINT or SIGTERM), removed when the last holder lets go.
class EncodedAudio {
public:
    EncodedAudio(const fs::path& source, const Progress& progress) {
        file_ = CreateRemovedOnSignal(Data::TemporaryAudioTemplate(), removal_);
        done_ = std::async(std::launch::async, [source, progress, file = file_] {
            EncodeOggVorbisFrom(source, file,
                                [&](double share) { report(progress, "encoding", share); });
        });
    }
    ~EncodedAudio() {
        if (done_.valid()) done_.wait();
        std::error_code ec;
        fs::remove(file_, ec);
    }
    EncodedAudio(const EncodedAudio&) = delete;
    EncodedAudio& operator=(const EncodedAudio&) = delete;
    // The encoded file, once done; the encoder's error, if it failed.
    const fs::path& wait() {
        if (done_.valid()) {
            try {
                done_.get();
            } catch (const SoundFileError& e) {
                throw SongError(e.what());
            }
        }
        return file_;
    }

private:
    fs::path file_;
    std::optional<RemoveOnSignal> removal_;
    std::future<void> done_;
};

Made fromAudio(const AddSongOptions& o, AddSongReport& r) {
    Made m;
    SoundFileInfo kind;
    try {
        kind = ProbeSoundFile(o.file);
    } catch (const SoundFileError& e) {
        throw SongError(e.what());
    }
    // A file that is not OGG Vorbis is encoded while it is decoded and its beats are tracked:
    // into a private temporary file, copied into place once the song is written.
    std::shared_ptr<EncodedAudio> encoded;
    if (!kind.oggVorbis) encoded = std::make_shared<EncodedAudio>(o.file, o.progress);
    MonoSound sound;
    try {
        report(o.progress, "decoding", 0);
        sound = DecodeSoundFile(o.file, true,
                                [&](double share) { report(o.progress, "decoding", share); });
    } catch (const SoundFileError& e) {
        throw SongError(e.what());
    }
    report(o.progress, "tracking beats", 0);
    const BeatAnalysis analysis = TrackBeats(sound.samples, sound.rate, [&](double share) {
        report(o.progress, "tracking beats", share);
    });
    report(o.progress, "tracking beats", 1);
    m.beats = analysis.beats;
    r.tempo = analysis.tempo;
    r.faded = analysis.faded;
    r.emptyStretches = analysis.emptyStretches;
    r.length = sound.length();
    const fs::path source = encoded ? fs::path() : o.file;
    m.writeAudio = [encoded, source](const fs::path& target) {
        const fs::path from = encoded ? encoded->wait() : source;
        std::error_code ec;
        fs::copy_file(from, target, fs::copy_options::overwrite_existing, ec);
        if (ec) throw SongError(target.string() + ": cannot be written: " + ec.message());
        // The copy takes the private temporary file's mode: the song gets a new file's mode.
        fs::permissions(target, static_cast<fs::perms>(engine::newFileMode()), ec);
    };
    return m;
}

// Files renamed into place by this call, removed again unless it completes (and on SIGINT or
// SIGTERM meanwhile).
class Placed {
public:
    ~Placed() {
        std::error_code ec;
        for (const auto& [path, removal] : paths_)
            fs::remove(path, ec);
    }
    // Writes through a temporary file beside `target`, then renames it there.
    void write(const fs::path& target, const std::function<void(const fs::path&)>& writer) {
        const fs::path temp = Data::MakeTemporaryBeside(target);
        paths_.emplace_back(temp, std::make_unique<RemoveOnSignal>(temp));
        writer(temp);
        auto removal = std::make_unique<RemoveOnSignal>(target);
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec) throw SongError(target.string() + ": cannot be written: " + ec.message());
        paths_.back() = {target, std::move(removal)};
    }
    void keep() { paths_.clear(); }

private:
    std::vector<std::pair<fs::path, std::unique_ptr<RemoveOnSignal>>> paths_;
};

} // namespace

// Sorted, with negative and non-finite times dropped. Closeness is measured from the last beat
// kept, not from the last one seen, so a run of close beats is thinned rather than lost.
// MarkerMidi throws on times out of order or too close, so this has to come first.
std::vector<float> CleanBeats(std::vector<float> beats) {
    std::sort(beats.begin(), beats.end());
    std::vector<float> out;
    for (float b : beats)
        if (std::isfinite(b) && b >= 0 && (out.empty() || b - out.back() >= kSameBeat))
            out.push_back(b);
    return out;
}

// Expects ascending beats, as CleanBeats returns them.
float ChooseDistance(const std::vector<float>& beats) {
    if (beats.size() < 2) return kDefaultDistance;
    std::vector<float> gaps;
    for (size_t i = 1; i < beats.size(); ++i)
        gaps.push_back(beats[i] - beats[i - 1]);
    // Only the middle element needs its sorted place; with an even number of gaps this is the
    // upper of the two middle ones.
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                     gaps.end());
    // Four fifths of the median gap lets beats a little early still pass: gaps of 0.4, 0.5 and 0.6
    // s give 0.4 s. It is used only when it is below the default spacing and not under the
    // minimum.
    const float slack = 0.8f * gaps[gaps.size() / 2];
    return slack < kDefaultDistance && slack >= kMinDistance ? slack : kDefaultDistance;
}

std::string TrimTitle(const std::string& title) {
    const char* space = " \t\n\r\f\v";
    const size_t first = title.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return title.substr(first, title.find_last_not_of(space) - first + 1);
}

const PlayerSongEntry* SameTitle(const std::vector<PlayerSongEntry>& songs,
                                 const std::string& title) {
    auto folded = [](const std::string& text) {
        std::string out = TrimTitle(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    const std::string wanted = folded(title);
    for (const PlayerSongEntry& s : songs)
        if (folded(s.title) == wanted) return &s;
    return nullptr;
}

namespace {

void refuseSameTitle(const std::vector<PlayerSongEntry>& songs, const AddSongOptions& o) {
    if (o.asNew) return;
    if (const PlayerSongEntry* same = SameTitle(songs, o.title))
        throw SongError("a song titled \"" + same->title + "\" is already among your songs (" +
                        same->key + "); give another --title, or add --as-new to keep both");
}

} // namespace

AddSongReport AddPlayerSong(const AddSongOptions& given) {
    AddSongOptions o = given;
    o.title = TrimTitle(given.title);
    if (o.title.empty()) throw SongError("the song needs a title (--title) that is not blank");
    // Checked before any work: the catalogue is JSON, whose texts are UTF-8.
    if (!Data::IsUtf8(o.title))
        throw SongError("--title: the title is not UTF-8 text (the catalogue holds only UTF-8)");
    // Refused before the long work; asked again under the lock below.
    try {
        refuseSameTitle(PlayerCatalogue::Read(PlayerCatalogue::File(o.dataDir)), o);
    } catch (const SongError&) {
        throw;
    } catch (const std::exception&) {
        // a catalogue that does not read is reported once it is locked
    }
    if (o.distance && !(*o.distance >= 0 && *o.distance <= 10))
        throw SongError("--distance must be from 0 to 10 seconds");
    AddSongReport r;
    const Bytes data = readMidiInput(o.file);
    r.fromMidi = !data.empty();
    if (!r.fromMidi && o.drumMarkers)
        throw SongError(o.file.string() + ": --markers auto needs a MIDI file");
    Made made = r.fromMidi ? fromMidi(o, data, r) : fromAudio(o, r);

    const std::vector<float> beats = CleanBeats(std::move(made.beats));
    // A MIDI file's beats lie on its grid: they need no slack below the shipped spacing.
    r.distanceBeat = o.distance   ? *o.distance
                     : r.fromMidi ? kDefaultDistance
                                  : ChooseDistance(beats);
    r.found = beats.size();
    const MarkerContent content = MakeMarkerContent(beats, o.title);
    r.kept = Data::RetainedBeats(content.beats, r.distanceBeat).size();
    if (r.kept < static_cast<size_t>(kMinBeats))
        throw SongError(o.file.string() + ": " + std::to_string(r.found) + " beats found, " +
                        std::to_string(r.kept) + " kept with a spacing of " +
                        Data::FormatFloat(r.distanceBeat) + " s; a song needs at least " +
                        std::to_string(kMinBeats));

    const fs::path folder = PlayerCatalogue::Folder(o.dataDir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw SongError(folder.string() + ": cannot be made: " + ec.message());
    r.catalogue = PlayerCatalogue::File(o.dataDir);
    std::optional<Data::PlayerCatalogueLock> lock;
    try {
        lock.emplace(folder);
    } catch (const std::exception& e) {
        throw SongError(e.what());
    }
    Data::CleanLeftovers(folder);
    std::vector<PlayerSongEntry> songs;
    try {
        songs = PlayerCatalogue::Read(r.catalogue);
    } catch (const std::exception& e) {
        throw SongError(std::string(e.what()) + " (nothing was added; repair or remove it)");
    }
    refuseSameTitle(songs, o);
    r.key = PlayerCatalogue::UniqueKey(o.title, songs, folder);
    r.content = folder / (r.key + ".bin");
    r.audio = folder / (r.key + ".ogg");

    // Made before the first file and removed after the catalogue names the song: a kill in
    // between leaves the journal, and the next change removes the song's files.
    std::optional<Data::AddJournal> journal;
    try {
        journal.emplace(folder, r.key);
    } catch (const std::exception& e) {
        throw SongError(e.what());
    }
    Placed placed;
    placed.write(r.content, [&](const fs::path& temp) {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.encrypted.data()),
                  static_cast<std::streamsize>(content.encrypted.size()));
        out.flush();
        if (!out) throw SongError(r.content.string() + ": cannot be written");
    });
    placed.write(r.audio, made.writeAudio);

    PlayerSongEntry entry;
    entry.title = o.title;
    entry.key = r.key;
    entry.distanceBeat = r.distanceBeat;
    entry.beatText = content.beatText;
    entry.audio = r.audio.filename().string();
    entry.audioLength = r.length;
    entry.tempo = std::round(r.tempo * 100) / 100;
    entry.progressId = Data::NewProgressId(songs);
    r.position = static_cast<int>(songs.size());
    const SignalsHeld held; // the catalogue and the files go together
    try {
        PlayerCatalogue::Append(r.catalogue, entry);
    } catch (const std::exception& e) {
        throw SongError(e.what());
    }
    placed.keep();
    journal->done();
    return r;
}

void RemovePlayerSong(const fs::path& dataDir, const std::string& key) {
    const fs::path file = PlayerCatalogue::File(dataDir);
    std::optional<Data::PlayerCatalogueLock> lock;
    try {
        if (!fs::exists(file))
            throw SongError("there are no songs of your own in " +
                            PlayerCatalogue::Folder(dataDir).string());
        lock.emplace(PlayerCatalogue::Folder(dataDir));
        Data::CleanLeftovers(PlayerCatalogue::Folder(dataDir));
    } catch (const SongError&) {
        throw;
    } catch (const std::exception& e) {
        throw SongError(e.what());
    }
    std::optional<PlayerSongEntry> found;
    try {
        found = PlayerCatalogue::Remove(file, key);
    } catch (const std::exception& e) {
        throw SongError(e.what());
    }
    if (!found)
        throw SongError("no song \"" + key + "\" among the player's songs in " + file.string());
    const PlayerSongEntry& removed = *found;
    // The entry is gone; its files follow (a name leaving the folder is never a path).
    const fs::path folder = PlayerCatalogue::Folder(dataDir);
    std::error_code ec;
    const fs::path content = fs::path(removed.key + ".bin");
    if (content.filename() == content) fs::remove(folder / content, ec);
    const fs::path audio = fs::path(removed.audio).filename();
    if (!audio.empty() && audio == fs::path(removed.audio)) fs::remove(folder / audio, ec);
}

} // namespace Kestrune::Songs
